#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "LargePages.h"

// With the setting already in place the program must go on as it is: a restart
// here would replace the test process and loop on every start of the window.
TEST(LargePages, NoRestartWhenTheSettingIsAlreadyThere) {
    const char* saved = std::getenv("GLIBC_TUNABLES");
    const std::string before = saved ? saved : "";
    setenv("GLIBC_TUNABLES", "glibc.malloc.check=0:glibc.malloc.hugetlb=0", 1);
    char name[] = "no-such-program";
    char* argv[] = {name, nullptr};

    korvel::RestartWithLargePages(argv);

    EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.check=0:glibc.malloc.hugetlb=0");
    if (saved)
        setenv("GLIBC_TUNABLES", before.c_str(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
}
