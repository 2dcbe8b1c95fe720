#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "LargePages.h"

namespace {

// Runs the probe with GLIBC_TUNABLES as given (nullptr: unset) and returns its output.
std::string RunProbe(const char* tunables, const char* argument = "") {
    std::string command = "env -u GLIBC_TUNABLES ";
    if (tunables)
        command += "GLIBC_TUNABLES='" + std::string(tunables) + "' ";
    command += "'" KORVEL_LARGE_PAGES_PROBE "' " + std::string(argument);
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        EXPECT_EQ(pclose(pipe), 0);
    }
    return output;
}

} // namespace

// The restarted program runs with the setting, and leaves GLIBC_TUNABLES as the
// user had it, for itself and for what it starts.
TEST(LargePages, RestartsOnceWithTheSettingAndPutsTheEnvironmentBack) {
    EXPECT_EQ(RunProbe(nullptr),
              "image\nimage\nrestarted=yes\nstarted=glibc.malloc.hugetlb=1\nnow=(unset)\nchild=(unset)\n");
    const std::string withOther = RunProbe("glibc.malloc.mmap_max=0");
    EXPECT_EQ(withOther.substr(0, withOther.find("restarted=") + 13), "image\nimage\nrestarted=yes");
    EXPECT_EQ(withOther.substr(withOther.find("now=")), "now=glibc.malloc.mmap_max=0\nchild=glibc.malloc.mmap_max=0\n");
}

// With the setting already in place the program must go on as it is: a restart
// would loop on every start, and the user's choice stands.
TEST(LargePages, NoRestartWhenTheSettingIsAlreadyThere) {
    EXPECT_EQ(RunProbe("glibc.malloc.hugetlb=0"), "image\nrestarted=no\nstarted=glibc.malloc.hugetlb=0\n"
                                                  "now=glibc.malloc.hugetlb=0\nchild=glibc.malloc.hugetlb=0\n");
}

// A program started by a launcher (korvel starting korvel-window) has the setting
// from its first start, goes on without a restart of its own, and leaves the
// environment as the user had it; the user's own setting passes through as it is.
TEST(LargePages, ALaunchedProgramStartsOnceWithTheSetting) {
    EXPECT_EQ(RunProbe(nullptr, "--launch"),
              "launcher\nimage\nrestarted=yes\nstarted=glibc.malloc.hugetlb=1\nnow=(unset)\nchild=(unset)\n");
    EXPECT_EQ(RunProbe("glibc.malloc.hugetlb=0", "--launch"),
              "launcher\nimage\nrestarted=no\nstarted=glibc.malloc.hugetlb=0\nnow=glibc.malloc.hugetlb=0\n"
              "child=glibc.malloc.hugetlb=0\n");
}
