#pragma once

namespace korvel::cli {

// Windows: stops the work as Ctrl-C does, for what POSIX signals: a reader of
// standard output that went away.
void RaiseInterrupt();

} // namespace korvel::cli
