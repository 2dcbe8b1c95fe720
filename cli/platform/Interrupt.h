#pragma once

namespace korvel::cli {

// Ctrl-C (SIGINT), SIGTERM and SIGHUP stop the work as the window's 中止 does: the
// running conversion is cancelled at its next progress report, so that it removes
// what it has written, and no further set is started. So does SIGPIPE (the reader
// of the run log went away, as with `| head`), which would otherwise kill the
// process with the target's temporary files still in place. The signals interrupt
// a call that waits, such as a write to a full pipe (no SA_RESTART).
void CatchInterrupts();

// Whether one of those signals has arrived.
bool Interrupted();

} // namespace korvel::cli
