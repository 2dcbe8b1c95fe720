#pragma once

#include "Arguments.h"
#include "Console.h"

namespace korvel::cli {

// Exit statuses.
inline constexpr int kExitDone = 0;   // every set ended with 正常終了
inline constexpr int kExitFailed = 1; // a set was refused, failed or cancelled
inline constexpr int kExitUsage = 2;  // the command line was wrong

// Carries out a parsed command line (any mode but Help) and returns its exit status.
// Every set is checked before the first is converted: a refused set, or two sets
// whose files would meet, stop the command before anything is written.
int RunCommand(const Arguments& args, Console& console);

} // namespace korvel::cli
