#include "platform/Interrupt.h"

#include "commit/SetRecovery.h"

#include <csignal>
#include <initializer_list>

namespace korvel::cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) {
    interrupted = 1;
    StopWaitingForCommits(); // a reader waiting for another run's commit gives up now
}

} // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call that waits (a write to a pipe that nobody reads, a
    // terminal that is held) returns with EINTR, so that the signal is heard. Calls
    // that meet EINTR carry on or give up as a cancel (Console, BufferedFile,
    // FileCopy); the conversion notices the signal at its next progress report and
    // cleans up itself.
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaction(signal, &action, nullptr);
}

bool Interrupted() { return interrupted != 0; }

} // namespace korvel::cli
