#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace korvel {

// Opens an existing file with std::fopen's `mode` ("rb", "r+b"), but only a regular
// file, and without waiting: a named pipe, a device or a folder is refused (errno
// ESPIPE, or EISDIR for a folder) instead of holding the caller in open() until a
// writer comes, or feeding it bytes for ever. The kind is asked of the opened file
// itself, so that a name swapped for a pipe after an earlier look cannot hang us
// either. Null with errno set on failure; `size`, when given, gets the file's size
// at the moment it was opened.
std::FILE* OpenRegularFile(const std::string& path, const char* mode, std::uint64_t* size = nullptr);

} // namespace korvel
