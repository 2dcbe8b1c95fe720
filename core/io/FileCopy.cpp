#include "io/FileCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "io/BufferedFile.h"
#include "io/FileError.h"
#include "os/FileSystem.h"

namespace korvel {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    const int code = errno != 0 ? errno : EIO;
    throw FileError(code, what);
}

std::FILE* CreateTarget(const std::string& path, const std::string& shown) {
    errno = 0;
    std::FILE* fp = os::CreateNewFile(path, "wb");
    if (!fp)
        ThrowErrno(shown);
    return fp;
}

class File {
public:
    // A stream already opened (the source): it is this object's from now on.
    // `bufferSize`: at most 1 MiB; a small table needs no more than its size.
    File(std::FILE* fp, std::size_t bufferSize)
        : bufferSize_(std::clamp<std::size_t>(bufferSize, 4096, kStreamBufferSize)),
          streamBuffer_(std::make_unique_for_overwrite<char[]>(bufferSize_)), fp_(fp) {
        // The copy still moves 2048-byte blocks; the stream below it reads and
        // writes 1 MiB at a time instead of the library's 4 KiB, which on a large
        // table saves most of the copy's time (system calls). The C library only
        // takes a buffer of our size when we hand it one.
        std::setvbuf(fp_, streamBuffer_.get(), _IOFBF, bufferSize_);
    }
    // The target, created new (os::CreateNewFile), never over a name that is taken;
    // a failure throws, naming it `shown`.
    File(const std::string& path, std::size_t bufferSize, const std::string& shown)
        : File(CreateTarget(path, shown), bufferSize) {}
    ~File() {
        if (fp_)
            std::fclose(fp_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    std::FILE* get() const { return fp_; }

    void close(const std::string& path) {
        std::FILE* fp = fp_;
        fp_ = nullptr;
        errno = 0;
        if (std::fclose(fp) != 0)
            ThrowErrno(path);
    }

private:
    static constexpr std::size_t kStreamBufferSize = std::size_t{1} << 20;
    std::size_t bufferSize_;
    // Declared before the stream: it must outlive the stream that uses it.
    std::unique_ptr<char[]> streamBuffer_;
    std::FILE* fp_ = nullptr;
};

constexpr std::size_t kBlockSize = 2048;
// A long copy asks whether to go on after every megabyte.
constexpr std::size_t kBlocksPerQuestion = 512;

enum class KernelCopy { Done, Cancelled, Unavailable };

// Reads or writes `n` bytes with stdio, carrying on where a signal cut a call
// short; throws what else failed. Fewer bytes only where a read met the end.
std::size_t Transfer(char* data, std::size_t n, std::FILE* fp, const std::string& name, bool writing) {
    std::size_t done = 0;
    while (done < n) {
        errno = 0;
        const std::size_t k =
            writing ? std::fwrite(data + done, 1, n - done, fp) : std::fread(data + done, 1, n - done, fp);
        done += k;
        if (done == n)
            break;
        if (!std::ferror(fp))
            break; // the end of the file
        if (errno != EINTR)
            ThrowErrno(name);
        std::clearerr(fp);
    }
    return done;
}

// Lets the kernel copy the first `size` bytes of the file, in megabyte steps: the
// bytes never pass through this process, and on a file system that shares blocks
// they are not even read. Unavailable, with nothing copied, where the kernel does
// not offer it for these two files (an older kernel across file systems, a file
// system without support): the block copy then does the work.
KernelCopy CopyInKernel(std::FILE* from, std::FILE* to, std::uint64_t size, const std::string& fromName,
                        const std::string& shown, const std::function<bool()>& keepGoing) {
    const std::size_t step = kBlockSize * kBlocksPerQuestion;
    std::uint64_t left = size;
    std::uint64_t written = 0;
    for (bool first = true;; first = false) {
        if (!first && keepGoing && !keepGoing())
            return KernelCopy::Cancelled;
        if (left == 0)
            return KernelCopy::Done;
        int error = 0;
        const std::int64_t n =
            os::CopyInKernel(from, to, static_cast<std::size_t>(std::min<std::uint64_t>(step, left)), error);
        if (n == 0) // the file became shorter meanwhile
            throw SourceChanged(fromName);
        if (n > 0) {
            left -= static_cast<std::uint64_t>(n);
            // Written to the disk from now on: the commit's sync finds little left
            // (a small file is left to its sync, as BufferedFile leaves it).
            if (size >= BufferedFile::kWriteBackFrom)
                os::StartWriteBack(to, written, static_cast<std::uint64_t>(n));
            written += static_cast<std::uint64_t>(n);
            continue;
        }
        // A signal (Ctrl-C): the question above decides whether to go on.
        if (error == EINTR)
            continue;
        if (first && (error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == EBADF))
            return KernelCopy::Unavailable;
        // Which side failed the kernel does not say; a full disk or a size limit
        // is the target's, and so is most of what else can go wrong while writing.
        errno = error;
        ThrowErrno(error == EISDIR ? fromName : shown);
    }
}

} // namespace

OpenedSource::OpenedSource(const std::string& name) : path(name) {
    errno = 0;
    file = os::OpenRegularFile(path, "rb", size, record);
    if (!file)
        error = errno != 0 ? errno : EIO;
}

bool WrittenSince(std::FILE* fp, const os::FileRecord& atOpen, bool growthPasses) {
    const std::optional<os::FileRecord> now = os::RecordOfOpen(fp);
    if (!now)
        return true;
    if (growthPasses && now->size > atOpen.size)
        return false;
    return now->size != atOpen.size || now->modified != atOpen.modified;
}

OpenedSource::~OpenedSource() {
    if (file)
        std::fclose(file);
}

std::optional<os::FileIdentity> OpenedSource::identity() const {
    return file ? os::IdentityOfOpen(file) : std::nullopt;
}

bool CopyFileBytes(const std::string& from, const std::string& to, const std::string& toShown,
                   const std::function<bool()>& keepGoing) {
    OpenedSource source(from);
    return CopyFileBytes(source, to, toShown, keepGoing);
}

bool CopyFileBytes(OpenedSource& opened, const std::string& to, const std::string& toShown,
                   const std::function<bool()>& keepGoing) {
    const std::string& from = opened.path;
    const std::string& shown = toShown.empty() ? to : toShown;
    if (!opened.file) {
        errno = opened.error;
        ThrowErrno(from);
    }
    // The bytes the file held when it was opened, and no more: a file that grows
    // meanwhile (a log, a table being written) must not keep the copy going.
    const std::uint64_t size = opened.size;
    const std::size_t bufferSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, SIZE_MAX));
    File source(std::exchange(opened.file, nullptr), bufferSize);
    File target(to, bufferSize, shown);
    const std::optional<os::FileRecord> atOpen = opened.record;
    const auto endRead = [&] {
        if (atOpen && WrittenSince(source.get(), *atOpen, true))
            throw SourceChanged(from);
        source.close(from);
    };
    switch (CopyInKernel(source.get(), target.get(), size, from, shown, keepGoing)) {
    case KernelCopy::Done:
        endRead();
        target.close(shown);
        return true;
    case KernelCopy::Cancelled:
        return false;
    case KernelCopy::Unavailable:
        break;
    }
    char buffer[kBlockSize];
    std::uint64_t left = size;
    for (std::size_t block = 1; left > 0; ++block) {
        // Every megabyte: may a long copy go on?
        if (keepGoing && block % kBlocksPerQuestion == 0 && !keepGoing())
            return false;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, left));
        const std::size_t n = Transfer(buffer, want, source.get(), from, false);
        if (n > 0 && Transfer(buffer, n, target.get(), shown, true) != n)
            ThrowErrno(shown);
        left -= n;
        if (n < want) // the file became shorter meanwhile
            throw SourceChanged(from);
    }
    endRead();
    target.close(shown);
    return true;
}

} // namespace korvel
