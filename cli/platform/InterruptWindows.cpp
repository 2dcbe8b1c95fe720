// Windows' side of Interrupt.h: console events instead of signals.

#include <windows.h>

#include <atomic>
#include <csignal>

#include "platform/Interrupt.h"
#include "platform/InterruptWindows.h"

#include "commit/SetRecovery.h"

namespace korvel::cli {

namespace {

std::atomic<bool> interrupted{false};

void Interrupt() {
    interrupted = true;
    StopWaitingForCommits(); // a reader waiting for another run's commit gives up now
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        Interrupt();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends as soon as this returns. Waiting here gives the running
        // conversion the moments the system grants (about five seconds) to notice
        // and remove its files; the process's end then ends this thread too.
        Interrupt();
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

extern "C" void OnSignal(int) { Interrupt(); }

} // namespace

void CatchInterrupts() {
    // Ctrl-C, Ctrl-Break and closing the console window; SIGTERM for raise().
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    std::signal(SIGTERM, OnSignal);
}

bool Interrupted() { return interrupted; }

void RaiseInterrupt() { Interrupt(); }

} // namespace korvel::cli
