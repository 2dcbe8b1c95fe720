#include "LargePages.h"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined(__linux__) && defined(__GLIBC__)
#include <unistd.h>

#include <cstring>
#include <string>
#endif

namespace korvel {

void RestartWithLargePages(char** argv) {
#if defined(__linux__) && defined(__GLIBC__)
    static const char kSetting[] = "glibc.malloc.hugetlb";
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    // Already set (by us or by the user): never restart twice, never override.
    if (tunables && std::strstr(tunables, kSetting))
        return;
    std::string value = tunables && *tunables ? std::string(tunables) + ":" : std::string();
    value += std::string(kSetting) + "=1";
    if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Not restarted: go on as we are, and leave the environment as it was.
    if (tunables)
        setenv("GLIBC_TUNABLES", tunables, 1);
    else
        unsetenv("GLIBC_TUNABLES");
#else
    (void)argv;
#endif
}

} // namespace korvel
