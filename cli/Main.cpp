// korvel-convert: the window's conversion from the command line.

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "Arguments.h"
#include "Console.h"
#include "ConvertCommand.h"
#include "Interrupt.h"
#include "LargePages.h"

int main(int argc, char** argv) {
    korvel::RestartWithLargePages(argv);
    // Base names are cut by the user's multibyte encoding, as in the window.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    using namespace korvel::cli;

    const auto parsed = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "korvel-convert: %s\n%s", usage->message.c_str(), kUsageText);
        return kExitUsage;
    }
    const Arguments& args = std::get<Arguments>(parsed);
    if (args.mode == Mode::Help) {
        std::fputs(kHelpText, stdout);
        return kExitDone;
    }
    if (args.mode == Mode::Version) {
        std::fputs("korvel-convert " KORVEL_VERSION "\n"
                   "Copyright (c) 2026 The Korvel developers\n"
                   "MIT License <https://opensource.org/licenses/MIT>\n",
                   stdout);
        return kExitDone;
    }

    CatchInterrupts();
    Console console(stdout, stderr, args.quiet, isatty(STDERR_FILENO) == 1);
    try {
        return RunCommand(args, console);
    } catch (const std::exception& e) {
        console.error(e.what());
        return kExitFailed;
    }
}
