#pragma once

namespace korvel {

// Call first thing in main(). shapelib keeps a file's record index in large arrays
// (16 bytes a record, read and written whole), and on a big file most of the
// system time of a conversion went to faulting their 4 KiB pages in one by one.
// glibc (2.35 and later) can ask for transparent huge pages for such allocations,
// but reads that setting only when a process starts: on Linux with glibc this
// starts the program again with it, once. The restarted program then puts
// GLIBC_TUNABLES back as it was, so that programs it starts get the user's
// environment. Elsewhere, or if the restart fails, it returns and nothing changes.
void RestartWithLargePages(char** argv);

// Replaces this process with `program`, started with large pages as
// RestartWithLargePages would restart it, so that a program calling
// RestartWithLargePages first thing goes on at once instead of starting again.
// For a small launcher: starting a program twice costs what loading its libraries
// costs (Qt's, for the window), starting a launcher that has none of them almost
// nothing. Returns only when the program cannot be started (errno says why).
void StartWithLargePages(const char* program, char** argv);

} // namespace korvel
