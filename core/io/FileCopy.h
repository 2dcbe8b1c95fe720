#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "os/FileSystem.h"

namespace korvel {

// Copies `from` to `to` byte for byte: the attribute table, and the sidecar files
// beside it. The kernel copies where it offers to (copy_file_range), otherwise the
// bytes go through one 2048-byte buffer. `from` is opened for reading only, and
// only as a regular file (a pipe or device fails with ESPIPE, a folder with
// EISDIR, at once); the bytes it holds when opened are copied, however it grows
// meanwhile; a source that ends before that size, or that by the time it has been
// read is shorter or was rewritten (WrittenSince, growth passing), throws
// SourceChanged. `to` is created new, never over a name that is taken (EEXIST) nor through a symbolic link. A call cut
// short by a signal goes on. Any failing call throws std::system_error with its errno; the error names `toShown`
// (default: `to`) for the target, so that a file written under a temporary name is named as the user knows it.
// `keepGoing`, when given, is asked about every megabyte whether to go on; a false answer stops the copy and returns
// false.
bool CopyFileBytes(const std::string& from, const std::string& to, const std::string& toShown = {},
                   const std::function<bool()>& keepGoing = {});

// Thrown by a copy whose source ends before the size it had when it was opened, or
// was written to while it was read: another program cut it short, rewrote or
// extended it meanwhile. `path` names the source.
class SourceChanged : public std::runtime_error {
public:
    explicit SourceChanged(const std::string& file) : std::runtime_error("changed while read: " + file), path(file) {}
    std::string path;
};

// Whether another program wrote to the file `fp` has open since `atOpen` was taken:
// it is no longer as large or as last written. With `growthPasses`, a file that
// only grew does not count (its first bytes, all that is copied of it, may well be
// as they were): one that is shorter, or as large but written, does. (Another file
// put under its name leaves the one opened as it was: what was read is one state.)
bool WrittenSince(std::FILE* fp, const os::FileRecord& atOpen, bool growthPasses = false);

// A source file opened ahead of its copy, as CopyFileBytes opens one: together
// with the other files of its set, so that all are read from one state of the set
// however it is replaced meanwhile. A file that cannot be opened is reported by
// the copy (its errno value is kept).
struct OpenedSource {
    explicit OpenedSource(const std::string& path);
    ~OpenedSource();
    OpenedSource(const OpenedSource&) = delete;
    OpenedSource& operator=(const OpenedSource&) = delete;
    // The opened file's identity on its disk; nothing when it did not open.
    std::optional<os::FileIdentity> identity() const;

    std::string path;
    std::FILE* file = nullptr;            // taken over by the copy
    std::uint64_t size = 0;               // when opened
    std::optional<os::FileRecord> record; // what the file was when opened
    int error = 0;
};

// CopyFileBytes from a source opened ahead.
bool CopyFileBytes(OpenedSource& from, const std::string& to, const std::string& toShown = {},
                   const std::function<bool()>& keepGoing = {});

} // namespace korvel
