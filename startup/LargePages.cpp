#include "LargePages.h"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined(__linux__) && defined(__GLIBC__)
#include <unistd.h>

#include <cstring>
#include <string>
#endif

namespace korvel {

#if defined(__linux__) && defined(__GLIBC__)

namespace {

const char kTunables[] = "GLIBC_TUNABLES";
const char kSetting[] = "glibc.malloc.hugetlb";
// Carries the user's GLIBC_TUNABLES across the restart: "=" and the value, or
// empty when there was none.
const char kBeforeRestart[] = "KORVEL_GLIBC_TUNABLES_BEFORE_RESTART";

void PutBack(const char* before) {
    if (before && *before == '=')
        setenv(kTunables, before + 1, 1);
    else
        unsetenv(kTunables);
}

} // namespace

void RestartWithLargePages(char** argv) {
    if (const char* before = std::getenv(kBeforeRestart)) {
        // The restarted program: glibc has read the setting.
        PutBack(before);
        unsetenv(kBeforeRestart);
        return;
    }
    const char* tunables = std::getenv(kTunables);
    // Set by the user (to whatever value): theirs to decide, and never a loop.
    if (tunables && std::strstr(tunables, kSetting))
        return;
    const std::string before = tunables ? "=" + std::string(tunables) : std::string();
    std::string value = tunables && *tunables ? std::string(tunables) + ":" : std::string();
    value += std::string(kSetting) + "=1";
    if (setenv(kBeforeRestart, before.c_str(), 1) != 0 || setenv(kTunables, value.c_str(), 1) != 0) {
        unsetenv(kBeforeRestart);
        PutBack(before.c_str());
        return;
    }
    execv("/proc/self/exe", argv);
    // Not restarted: go on as we are, with the environment as it was.
    unsetenv(kBeforeRestart);
    PutBack(before.c_str());
}

#else

void RestartWithLargePages(char**) {}

#endif

} // namespace korvel
