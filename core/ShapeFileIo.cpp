#include "ShapeFileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace korvel {

namespace {

thread_local ShapeFileIo* current = nullptr;

// 64-bit positioning of a stdio stream on every platform we build for.
int SeekStream(std::FILE* fp, std::uint64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(fp, static_cast<__int64>(offset), whence);
#else
    return fseeko(fp, static_cast<off_t>(offset), whence);
#endif
}

std::int64_t TellStream(std::FILE* fp) {
#ifdef _WIN32
    return _ftelli64(fp);
#else
    return static_cast<std::int64_t>(ftello(fp));
#endif
}

// One file opened by shapelib. `position` is where shapelib believes the file
// stands; the stream itself stands at `streamPosition` (when known). The buffer
// holds either bytes read ahead from `bufferStart`, or bytes written from
// `bufferStart` that have not reached the stream yet, never both.
class BufferedFile {
public:
    // The buffer starts at 64 KiB and grows towards `capacity` while the file is
    // read or written straight on: small files (most of them) stay cheap to open.
    BufferedFile(std::FILE* fp, ShapeFileIo* owner, std::size_t capacity)
        : fp_(fp), owner_(owner), maxCapacity_(std::max<std::size_t>(capacity, 1)),
          capacity_(std::min<std::size_t>(maxCapacity_, kFirstBufferSize)) {}

    std::size_t read(void* p, std::size_t size, std::size_t count) {
        const std::size_t total = byteCount(size, count);
        if (total == 0)
            return 0;
        if (state_ == State::Writing && !flushWrites())
            return 0;
        auto* out = static_cast<unsigned char*>(p);
        std::size_t done = 0;
        while (done < total) {
            if (state_ == State::Reading && position_ >= bufferStart_ &&
                position_ < bufferStart_ + bufferLength_) {
                const std::size_t offset = static_cast<std::size_t>(position_ - bufferStart_);
                const std::size_t n = std::min(total - done, bufferLength_ - offset);
                std::memcpy(out + done, buffer_.get() + offset, n);
                done += n;
                position_ += n;
                continue;
            }
            const std::size_t remaining = total - done;
            if (remaining >= capacity_) {
                // Large reads (the whole index at open) go straight to the caller.
                const std::size_t n = readStream(out + done, remaining, position_);
                done += n;
                position_ += n;
                break;
            }
            if (state_ == State::Reading && position_ == bufferStart_ + bufferLength_)
                grow();
            allocateBuffer();
            state_ = State::Reading;
            bufferStart_ = position_;
            bufferLength_ = readStream(buffer_.get(), capacity_, position_);
            if (bufferLength_ == 0)
                break;
        }
        return done / size;
    }

    std::size_t write(const void* p, std::size_t size, std::size_t count) {
        const std::size_t total = byteCount(size, count);
        if (total == 0 || writeFailed_)
            return 0;
        if (state_ == State::Reading)
            dropBuffer();
        if (state_ == State::Writing &&
            (position_ != bufferStart_ + bufferLength_ || bufferLength_ + total > capacity_)) {
            const bool straightOn = position_ == bufferStart_ + bufferLength_;
            if (!flushWrites())
                return 0;
            if (straightOn)
                grow();
        }
        if (total >= capacity_) {
            const std::size_t n = writeStream(p, total, position_);
            position_ += n;
            return n / size;
        }
        allocateBuffer();
        if (state_ != State::Writing) {
            state_ = State::Writing;
            bufferStart_ = position_;
            bufferLength_ = 0;
        }
        std::memcpy(buffer_.get() + bufferLength_, p, total);
        bufferLength_ += total;
        position_ += total;
        return count;
    }

    bool seek(SAOffset offset, int whence) {
        std::int64_t base = 0;
        switch (whence) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = static_cast<std::int64_t>(position_);
            break;
        case SEEK_END: {
            if (!flushWrites())
                return false;
            errno = 0;
            if (SeekStream(fp_, 0, SEEK_END) != 0) {
                fail();
                return false;
            }
            const std::int64_t end = TellStream(fp_);
            if (end < 0) {
                fail();
                return false;
            }
            streamPosition_ = static_cast<std::uint64_t>(end);
            streamKnown_ = true;
            lastTransfer_ = Transfer::None;
            base = end;
            break;
        }
        default:
            errno = EINVAL;
            fail();
            return false;
        }
        // Offsets from the current position or the end may be negative; SAOffset
        // carries them as unsigned values of the same width.
        const std::int64_t delta = whence == SEEK_SET
                                       ? static_cast<std::int64_t>(offset)
                                       : static_cast<std::int64_t>(static_cast<long>(offset));
        const std::int64_t target = base + delta;
        if (target < 0) {
            errno = EINVAL;
            fail();
            return false;
        }
        position_ = static_cast<std::uint64_t>(target);
        return true;
    }

    std::uint64_t tell() const { return position_; }

    bool flush() {
        bool ok = flushWrites();
        errno = 0;
        if (std::fflush(fp_) != 0) {
            fail();
            ok = false;
        }
        return ok;
    }

    // Flushes, closes the stream and reports whether both went well.
    bool close() {
        bool ok = flushWrites();
        errno = 0;
        if (std::fclose(fp_) != 0) {
            fail();
            ok = false;
        }
        fp_ = nullptr;
        return ok;
    }

private:
    enum class State { Empty, Reading, Writing };
    // The C library wants a positioning call between a read and a write of an
    // update stream; remember which came last.
    enum class Transfer { None, Read, Write };

    static std::size_t byteCount(std::size_t size, std::size_t count) {
        if (size == 0 || count == 0)
            return 0;
        if (count > std::numeric_limits<std::size_t>::max() / size)
            return 0;
        return size * count;
    }

    void fail() {
        if (owner_)
            owner_->recordFailure(errno);
    }

    // Only while the buffer holds nothing that is still needed.
    void grow() {
        if (capacity_ >= maxCapacity_)
            return;
        capacity_ = std::min(maxCapacity_, capacity_ * 4);
        buffer_.reset();
    }

    void allocateBuffer() {
        if (!buffer_)
            buffer_ = std::make_unique_for_overwrite<unsigned char[]>(capacity_);
    }

    void dropBuffer() {
        state_ = State::Empty;
        bufferLength_ = 0;
    }

    bool moveStream(std::uint64_t to, Transfer next) {
        if (streamKnown_ && streamPosition_ == to &&
            (lastTransfer_ == next || lastTransfer_ == Transfer::None))
            return true;
        errno = 0;
        if (SeekStream(fp_, to, SEEK_SET) != 0) {
            streamKnown_ = false;
            fail();
            return false;
        }
        streamPosition_ = to;
        streamKnown_ = true;
        lastTransfer_ = Transfer::None;
        return true;
    }

    std::size_t readStream(void* p, std::size_t n, std::uint64_t at) {
        if (!moveStream(at, Transfer::Read))
            return 0;
        errno = 0;
        const std::size_t got = std::fread(p, 1, n, fp_);
        streamPosition_ += got;
        lastTransfer_ = Transfer::Read;
        if (got < n) {
            if (std::ferror(fp_))
                fail();
            // The end-of-file mark is sticky; the next read here may find more
            // (this file's own writes), so start over with a clean stream.
            std::clearerr(fp_);
            streamKnown_ = false;
        }
        return got;
    }

    std::size_t writeStream(const void* p, std::size_t n, std::uint64_t at) {
        if (!moveStream(at, Transfer::Write)) {
            writeFailed_ = true;
            return 0;
        }
        errno = 0;
        const std::size_t put = std::fwrite(p, 1, n, fp_);
        streamPosition_ += put;
        lastTransfer_ = Transfer::Write;
        if (put != n) {
            if (errno == 0)
                errno = EIO;
            fail();
            writeFailed_ = true;
            std::clearerr(fp_);
            streamKnown_ = false;
        }
        return put;
    }

    // Hands buffered writes to the stream; false when they did not all get there.
    bool flushWrites() {
        if (state_ != State::Writing)
            return !writeFailed_;
        const std::size_t length = bufferLength_;
        dropBuffer();
        if (length == 0)
            return !writeFailed_;
        if (writeFailed_)
            return false;
        return writeStream(buffer_.get(), length, bufferStart_) == length;
    }

    std::FILE* fp_;
    ShapeFileIo* owner_;
    static constexpr std::size_t kFirstBufferSize = 64 * 1024;
    std::size_t maxCapacity_;
    std::size_t capacity_;
    std::unique_ptr<unsigned char[]> buffer_;
    State state_ = State::Empty;
    std::uint64_t bufferStart_ = 0;
    std::size_t bufferLength_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t streamPosition_ = 0;
    bool streamKnown_ = true;
    Transfer lastTransfer_ = Transfer::None;
    bool writeFailed_ = false;
};

BufferedFile* Cast(SAFile file) { return reinterpret_cast<BufferedFile*>(file); }

SAFile Open(const char* path, const char* access) {
    std::FILE* fp = std::fopen(path, access);
    if (!fp)
        return nullptr;
    // The stream itself stays unbuffered: BufferedFile buffers, and large
    // transfers go between the caller's memory and the system directly.
    std::setvbuf(fp, nullptr, _IONBF, 0);
    const std::size_t capacity = current ? current->bufferSize() : ShapeFileIo::kDefaultBufferSize;
    auto* f = new BufferedFile(fp, current, capacity);
    if (current)
        current->recordOpened(path);
    return reinterpret_cast<SAFile>(f);
}

SAOffset Read(void* p, SAOffset size, SAOffset count, SAFile file) {
    return static_cast<SAOffset>(Cast(file)->read(p, size, count));
}

SAOffset Write(void* p, SAOffset size, SAOffset count, SAFile file) {
    return static_cast<SAOffset>(Cast(file)->write(p, size, count));
}

SAOffset Seek(SAFile file, SAOffset offset, int whence) {
    return Cast(file)->seek(offset, whence) ? 0 : static_cast<SAOffset>(-1);
}

SAOffset Tell(SAFile file) { return static_cast<SAOffset>(Cast(file)->tell()); }

int Flush(SAFile file) { return Cast(file)->flush() ? 0 : EOF; }

int Close(SAFile file) {
    BufferedFile* f = Cast(file);
    const bool ok = f->close();
    delete f;
    return ok ? 0 : EOF;
}

int Remove(const char* path) { return std::remove(path); }

void Error(const char* message) {
    if (current)
        current->recordMessage(message);
}

double Atof(const char* text) { return std::atof(text); }

} // namespace

ShapeFileIo::ShapeFileIo(std::size_t bufferSize) : previous_(current), bufferSize_(bufferSize) {
    hooks_.FOpen = Open;
    hooks_.FRead = Read;
    hooks_.FWrite = Write;
    hooks_.FSeek = Seek;
    hooks_.FTell = Tell;
    hooks_.FFlush = Flush;
    hooks_.FClose = Close;
    hooks_.Remove = Remove;
    hooks_.Error = Error;
    hooks_.Atof = Atof;
    current = this;
}

ShapeFileIo::~ShapeFileIo() { current = previous_; }

void ShapeFileIo::recordFailure(int errorNumber) {
    if (failed_)
        return;
    failed_ = true;
    error_ = errorNumber != 0 ? errorNumber : EIO;
}

} // namespace korvel
