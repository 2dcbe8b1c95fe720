// korvel-convert: the window's conversion from the command line.

#include <cstdio>
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "Arguments.h"
#include "Console.h"
#include "ConvertCommand.h"
#include "KorvelVersion.h"
#include "LargePages.h"
#include "platform/Interrupt.h"
#include "platform/Platform.h"

// Turns the command line into an exit status: usage errors, help and version print their text and
// return early, while the remaining modes go to RunCommand with interrupts caught and exceptions
// reported as a failed run.
int main(int argc, char** argv) {
    korvel::RestartWithLargePages(argv);
    using namespace korvel::cli;
    PrepareProcess();

    const auto parsed = ParseArguments(CommandLineArguments(argc, argv));
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        WriteText(stderr, "korvel-convert: " + usage->message + "\n" + kUsageText);
        return kExitUsage;
    }
    // Refers into `parsed`, which lives until main returns; the usage error has already left
    // above.
    const Arguments& args = std::get<Arguments>(parsed);
    if (args.mode == Mode::Help) {
        WriteText(stdout, kHelpText);
        return kExitDone;
    }
    if (args.mode == Mode::Version) {
        std::fputs("korvel-convert " KORVEL_VERSION "\n" KORVEL_COPYRIGHT "\n" KORVEL_LICENSE_LINE "\n", stdout);
        return kExitDone;
    }

    // Comes after the help and version exits, which keep the default signal handling, and before
    // RunCommand can write anything.
    CatchInterrupts();
    // Declared outside the try so that the handler can still report through it. Only stderr is
    // tested, so piping stdout does not change the terminal flag.
    Console console(stdout, stderr, args.quiet, IsTerminal(stderr));
    try {
        return RunCommand(args, console);
    } catch (const std::exception& e) {
        console.error(e.what());
        return kExitFailed;
    }
}
