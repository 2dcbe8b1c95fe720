#include "AttributeFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "BaseName.h"
#include "FileError.h"

namespace korvel {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    const int code = errno != 0 ? errno : EIO;
    throw FileError(code, what);
}

class File {
public:
    // `bufferSize`: at most 1 MiB; a small table needs no more than its size.
    File(const std::string& path, const char* mode, std::size_t bufferSize,
         const std::string& shown = {})
        : bufferSize_(std::clamp<std::size_t>(bufferSize, 4096, kStreamBufferSize)),
          streamBuffer_(std::make_unique_for_overwrite<char[]>(bufferSize_)) {
        errno = 0;
        fp_ = std::fopen(path.c_str(), mode);
        if (!fp_)
            ThrowErrno(shown.empty() ? path : shown);
        // The copy still moves 2048-byte blocks; the stream below it reads and
        // writes 1 MiB at a time instead of the library's 4 KiB, which on a large
        // table saves most of the copy's time (system calls). The C library only
        // takes a buffer of our size when we hand it one.
        std::setvbuf(fp_, streamBuffer_.get(), _IOFBF, bufferSize_);
    }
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

} // namespace

std::string FindAttributeFile(const std::string& sourceBase) {
    const std::string lower = AttributeFileName(sourceBase);
    std::error_code ec;
    if (std::filesystem::exists(lower, ec))
        return lower;
    const std::string upper = RemoveExtension(sourceBase) + ".DBF";
    if (std::filesystem::exists(upper, ec))
        return upper;
    return lower;
}

std::optional<std::string> FindSidecarFile(const std::string& sourceBase, const std::string& extension) {
    std::string upper = extension;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string stem = RemoveExtension(sourceBase);
    for (const std::string& candidate : {stem + extension, stem + upper}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    return std::nullopt;
}

bool CopyAttributeFile(const std::string& from, const std::string& to,
                       const std::string& toShown, const std::function<bool()>& keepGoing) {
    const std::string& shown = toShown.empty() ? to : toShown;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(from, ec);
    const std::size_t bufferSize = ec ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(size, SIZE_MAX));
    File source(from, "rb", bufferSize);
    File target(to, "wb", bufferSize, shown);
    char buffer[2048];
    for (std::size_t block = 1;; ++block) {
        // Every 512 blocks (1 MiB): may a long copy go on?
        if (keepGoing && block % 512 == 0 && !keepGoing())
            return false;
        errno = 0;
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, source.get());
        if (n < sizeof buffer && std::ferror(source.get()))
            ThrowErrno(from);
        if (n > 0) {
            errno = 0;
            if (std::fwrite(buffer, 1, n, target.get()) != n)
                ThrowErrno(shown);
        }
        if (n < sizeof buffer)
            break;
    }
    source.close(from);
    target.close(shown);
    return true;
}

} // namespace korvel
