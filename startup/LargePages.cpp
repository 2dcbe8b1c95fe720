#include "LargePages.h"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#ifndef _WIN32
#include <unistd.h>
#else
#include <process.h> // execv
#endif

#if defined(__linux__) && defined(__GLIBC__)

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

// Sets the environment for `program` and replaces this process with it; puts the
// environment back when that fails.
void StartWith(const char* program, char** argv, bool always) {
    const char* tunables = std::getenv(kTunables);
    // Set by the user (to whatever value): theirs to decide, and never a loop.
    if (tunables && std::strstr(tunables, kSetting)) {
        if (always)
            execv(program, argv);
        return;
    }
    const std::string before = tunables ? "=" + std::string(tunables) : std::string();
    std::string value = tunables && *tunables ? std::string(tunables) + ":" : std::string();
    value += std::string(kSetting) + "=1";
    if (setenv(kBeforeRestart, before.c_str(), 1) != 0 || setenv(kTunables, value.c_str(), 1) != 0) {
        unsetenv(kBeforeRestart);
        PutBack(before.c_str());
        if (always)
            execv(program, argv);
        return;
    }
    execv(program, argv);
    // Not started: go on as we are, with the environment as it was.
    unsetenv(kBeforeRestart);
    PutBack(before.c_str());
}

void RestartWithLargePages(char** argv) {
    if (const char* before = std::getenv(kBeforeRestart)) {
        // The restarted program, or the one a launcher started: glibc has read
        // the setting.
        PutBack(before);
        unsetenv(kBeforeRestart);
        return;
    }
    StartWith("/proc/self/exe", argv, false);
}

void StartWithLargePages(const char* program, char** argv) { StartWith(program, argv, true); }

#else

void RestartWithLargePages(char**) {}

void StartWithLargePages(const char* program, char** argv) { execv(program, argv); }

#endif

} // namespace korvel
