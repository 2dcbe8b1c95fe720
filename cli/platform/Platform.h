#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace korvel::cli {

// What korvel-convert does differently on POSIX systems and on Windows, apart from
// interrupts (Interrupt.h).

// The arguments after the program's name, in UTF-8 (on Windows taken from the
// wide-character command line, whatever the code page).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Sets the process up before anything is read or written. POSIX: the user's locale
// for multibyte names and the system's messages. Windows: standard output and error
// in binary mode, so that lines end in LF as on Linux (names are UTF-8 there and are
// cut byte by byte, which the C locale does).
void PrepareProcess();

// Whether `stream` is a terminal that shows the progress bar: isatty() on POSIX; on
// Windows a console (not NUL, a file or a pipe) that takes the bar's escape
// sequences (virtual-terminal processing, switched on here).
bool IsTerminal(std::FILE* stream);

// Writes all of UTF-8 `text` to `stream`, past stdio's buffer; false when that
// failed (the reader went away). POSIX: once interrupted, a reader that does not
// take the text within a second does not get it. Windows: a console gets the text
// as UTF-16, so that it reads right whatever the console's code page; and a pipe
// whose reader went away stops the work as an interrupt does (POSIX has SIGPIPE).
bool WriteText(std::FILE* stream, const std::string& text);

} // namespace korvel::cli
