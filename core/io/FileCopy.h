#pragma once

#include <functional>
#include <string>

namespace korvel {

// Copies `from` to `to` byte for byte: the attribute table, and the sidecar files
// beside it. The kernel copies where it offers to (copy_file_range), otherwise the
// bytes go through one 2048-byte buffer. `from` is opened for reading only, and
// only as a regular file (a pipe or device fails with ESPIPE, a folder with
// EISDIR, at once); the bytes it holds when opened are copied, however it grows
// meanwhile. `to` is created new, never over a name that is taken (EEXIST) nor through a symbolic link. A call cut
// short by a signal goes on. Any failing call throws std::system_error with its errno; the error names `toShown`
// (default: `to`) for the target, so that a file written under a temporary name is named as the user knows it.
// `keepGoing`, when given, is asked about every megabyte whether to go on; a false answer stops the copy and returns
// false.
bool CopyFileBytes(const std::string& from, const std::string& to, const std::string& toShown = {},
                   const std::function<bool()>& keepGoing = {});

} // namespace korvel
