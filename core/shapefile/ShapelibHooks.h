#pragma once

#include <shapefil.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/FileSystem.h"

namespace korvel {

// File hooks for shapelib that do not lose errors and do not make a system call
// per record.
//
// shapelib's own SHPClose and SHPWriteHeader return nothing, so a failed write,
// flush or close would otherwise go unnoticed; these hooks remember the first
// failure and its errno.
//
// shapelib seeks before every record it reads or appends, which with stdio costs
// a seek and a read or write per record. Each file opened through these hooks is
// a BufferedFile with a buffer of up to bufferSize() bytes, which moves data only
// where it has to. Writes that sit in the buffer reach the file at the latest when
// shapelib flushes or closes it; a failure there is recorded like any other.
//
// While an instance lives it is the current one of its thread: every file that
// shapelib opens through hooks() reports to it. Create it before SHPOpenLL /
// SHPCreateLL / DBFOpenLL / DBFCreateLL and keep it until after the matching close,
// and destroy it on the thread that made it (in any order: an older one destroyed
// first leaves the newer one current).
class ShapelibHooks {
public:
    static constexpr std::size_t kDefaultBufferSize = std::size_t{1} << 20;
    // Which files open: any that the system opens, regular files only (sources:
    // a pipe or a device is refused at once, see os::OpenRegularFile), or files this
    // run makes itself (targets): created exclusively, never over a name that is
    // taken, and opened again never through a symbolic link (os::CreateNewFile,
    // os::OpenOwnFile).
    enum class Files { Any, RegularOnly, New };

    explicit ShapelibHooks(std::size_t bufferSize = kDefaultBufferSize, Files files = Files::Any);
    ~ShapelibHooks();
    ShapelibHooks(const ShapelibHooks&) = delete;
    ShapelibHooks& operator=(const ShapelibHooks&) = delete;

    SAHooks* hooks() { return &hooks_; }

    // True once any read, write, seek, flush or close through these hooks failed.
    bool failed() const { return failed_; }
    // errno of the first failure (EIO when the system gave none).
    int error() const { return error_; }
    // The paths shapelib opened successfully, in order.
    const std::vector<std::string>& openedPaths() const { return opened_; }
    // With Files::RegularOnly: the first of the files opened that another program
    // wrote to between its opening and now, or its closing (shapelib closes the
    // index as soon as it has read it); nothing when none was.
    std::optional<std::string> writtenSinceOpened() const;
    // The last message shapelib reported through the hooks.
    const std::string& lastMessage() const { return message_; }

    // The first failure of a file opened through these hooks: its errno and path.
    // Nothing before a failure.
    const std::string& failedPath() const { return failedPath_; }
    // A file that shapelib could not open, when no file was opened after it (shapelib
    // tries ".shp" and then ".SHP": only a failure of both stays). errno 0 when
    // there is none.
    int openError() const { return openError_; }
    const std::string& openFailedPath() const { return openFailedPath_; }
    // How large the buffer of each file opened through these hooks may grow.
    std::size_t bufferSize() const { return bufferSize_; }
    bool regularFilesOnly() const { return files_ == Files::RegularOnly; }
    bool newFilesOnly() const { return files_ == Files::New; }

    // Called by the hooks.
    void recordFailure(int errorNumber, const std::string& path = {});
    // `fp`: the stream opened, when it is to be watched for writes until closed.
    void recordOpened(const char* path, std::FILE* fp = nullptr);
    void recordClosing(std::FILE* fp);
    void recordOpenFailure(const char* path, int errorNumber);
    void recordMessage(const char* message) { message_ = message ? message : ""; }

private:
    SAHooks hooks_{};
    ShapelibHooks* previous_ = nullptr;
    std::size_t bufferSize_;
    Files files_;
    bool failed_ = false;
    int error_ = 0;
    std::string failedPath_;
    int openError_ = 0;
    std::string openFailedPath_;
    std::vector<std::string> opened_;
    struct Record {
        std::string path;
        std::FILE* fp; // shapelib's, open until it closes the file
        os::FileRecord atOpen;
    };
    std::vector<Record> records_; // of the files still open
    std::optional<std::string> written_;
    std::string message_;
};

// Readies a file that shapelib opened through ShapelibHooks for being written up
// to `end` later (BufferedFile::prefill): a new pair's index, which shapelib writes
// whole as it closes the pair, after every record.
void PrefillShapelibFile(SAFile file, std::uint64_t end);

// Why the shape files opened through `io` failed: the first failed read or write,
// else shapelib's size-limit refusal, else a file that could not be opened or
// created. `shown` turns a path that shapelib used into the name the user knows.
// Nothing when no cause is known (a file shapelib found broken, say).
std::optional<std::string> ShapeFileFailureReason(const ShapelibHooks& io,
                                                  const std::function<std::string(const std::string&)>& shown);

} // namespace korvel
