#pragma once

namespace korvel {

// shapelib keeps its record index in large arrays (16 bytes a record, read and
// written whole), and on a big file most of the system time of a conversion goes
// to faulting their 4 KiB pages in one by one. glibc (2.35 and later) can ask for
// transparent huge pages for such allocations, but only reads that setting when a
// process starts. Call this first thing in main(): on Linux with glibc it starts
// the program again with the setting, once; elsewhere, or if that fails, it
// returns and nothing changes.
void RestartWithLargePages(char** argv);

} // namespace korvel
