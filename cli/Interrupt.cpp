#include "Interrupt.h"

#include <csignal>
#include <initializer_list>

namespace korvel::cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

} // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads and writes carry on after the handler: the conversion notices the
    // signal at its next progress report and cleans up itself.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaction(signal, &action, nullptr);
}

bool Interrupted() { return interrupted != 0; }

} // namespace korvel::cli
