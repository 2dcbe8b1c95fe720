/*
 * Buffers reads and writes of one stdio stream in a single block of memory, which serves either
 * reading or writing; state_ says which. The caller's place, position_, is kept apart from the
 * stream's own, streamPosition_, so the two may differ until bytes have to move. All data passes
 * through readStream and writeStream, which first call moveStream to bring the stream to the
 * wanted offset. Changing from writing to reading flushes the buffer, and changing from reading to
 * writing discards it. Stream errors end in fail(), which keeps the first.
 */
#include "BufferedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace korvel {

namespace {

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

std::size_t ByteCount(std::size_t size, std::size_t count) {
    if (size == 0 || count == 0)
        return 0;
    // Dividing first avoids the wrap-around that size * count could suffer. A product that does
    // not fit yields 0, so read and write return 0 items for it.
    if (count > std::numeric_limits<std::size_t>::max() / size)
        return 0;
    return size * count;
}

} // namespace

std::unique_ptr<BufferedFile> BufferedFile::open(const char* path, const char* mode, std::size_t capacity) {
    std::FILE* fp = std::fopen(path, mode);
    if (!fp)
        return nullptr;
    return std::make_unique<BufferedFile>(fp, capacity);
}

// A capacity of 0 becomes 1, and then every non-empty transfer counts as large and bypasses the
// buffer. maxCapacity_ is declared before capacity_, so it is already set when capacity_ is
// derived from it.
BufferedFile::BufferedFile(std::FILE* fp, std::size_t capacity)
    : fp_(fp), maxCapacity_(std::max<std::size_t>(capacity, 1)),
      capacity_(std::min<std::size_t>(maxCapacity_, kFirstBufferSize)) {
    // The stream itself stays unbuffered: this class buffers, and large transfers
    // go between the caller's memory and the system directly.
    std::setvbuf(fp_, nullptr, _IONBF, 0);
}

BufferedFile::~BufferedFile() {
    if (fp_)
        close();
}

std::size_t BufferedFile::read(void* p, std::size_t size, std::size_t count) {
    const std::size_t total = ByteCount(size, count);
    if (total == 0)
        return 0;
    // Pending writes must reach the file first, since the bytes asked for may be among them.
    if (state_ == State::Writing && !flushWrites())
        return 0;
    auto* out = static_cast<unsigned char*>(p);
    std::size_t done = 0;
    // Each pass copies from the buffer, reads directly, or refills. For 100 bytes at 65500 with
    // the first 65536 buffered, 36 are copied, the buffer grows if it may, is refilled from 65536,
    // and supplies the other 64.
    while (done < total) {
        if (state_ == State::Reading && position_ >= bufferStart_ && position_ < bufferStart_ + bufferLength_) {
            const std::size_t offset = static_cast<std::size_t>(position_ - bufferStart_);
            const std::size_t n = std::min(total - done, bufferLength_ - offset);
            std::memcpy(out + done, buffer_.get() + offset, n);
            done += n;
            position_ += n;
            continue;
        }
        const std::size_t remaining = total - done;
        if (remaining >= capacity_) {
            // Large reads (a whole index at once) go straight to the caller.
            const std::size_t n = readStream(out + done, remaining, position_);
            done += n;
            position_ += n;
            break;
        }
        // Only a read that runs off the end of the buffer earns a larger one; after a jump
        // elsewhere the size stays.
        if (state_ == State::Reading && position_ == bufferStart_ + bufferLength_)
            grow();
        allocateBuffer();
        state_ = State::Reading;
        bufferStart_ = position_;
        bufferLength_ = readStream(buffer_.get(), capacity_, position_);
        if (bufferLength_ == 0)
            break;
    }
    // Only whole items count, though position_ has moved past a partial one too: 20 bytes read
    // with size 8 return 2.
    return done / size;
}

std::size_t BufferedFile::write(const void* p, std::size_t size, std::size_t count) {
    const std::size_t total = ByteCount(size, count);
    if (total == 0 || writeFailed_)
        return 0;
    if (state_ == State::Reading)
        dropBuffer();
    // The buffer holds one contiguous run, so a write elsewhere, or one that would overfill it,
    // sends the run out first.
    if (state_ == State::Writing &&
        (position_ != bufferStart_ + bufferLength_ || bufferLength_ + total > capacity_)) {
        // Taken before flushWrites, which resets bufferLength_ and would make this comparison
        // meaningless.
        const bool straightOn = position_ == bufferStart_ + bufferLength_;
        if (!flushWrites())
            return 0;
        if (straightOn)
            grow();
    }
    // Nothing is pending here: buffered bytes plus a write this large would have exceeded
    // capacity_ and been flushed above, so the file order holds.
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

bool BufferedFile::seek(std::int64_t offset, int whence) {
    std::int64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = static_cast<std::int64_t>(position_);
        break;
    case SEEK_END: {
        // Buffered bytes may extend the file, so they must be written before its end is measured.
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
    // base is not negative, so only a positive offset can overflow. position_ is assigned after
    // all checks, so a refused seek leaves it unchanged.
    if (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) {
        errno = EOVERFLOW;
        fail();
        return false;
    }
    const std::int64_t target = base + offset;
    if (target < 0) {
        errno = EINVAL;
        fail();
        return false;
    }
    position_ = static_cast<std::uint64_t>(target);
    return true;
}

bool BufferedFile::flush() {
    bool ok = flushWrites();
    errno = 0;
    if (std::fflush(fp_) != 0) {
        fail();
        ok = false;
    }
    return ok;
}

bool BufferedFile::close() {
    bool ok = flushWrites();
    errno = 0;
    if (std::fclose(fp_) != 0) {
        fail();
        ok = false;
    }
    // fclose gives up the stream even when it fails, so the pointer is cleared either way and the
    // destructor does not close it again.
    fp_ = nullptr;
    return ok;
}

// Reads errno, so callers set it to 0 before the library call; otherwise a stale value could be
// recorded as the cause.
void BufferedFile::fail() {
    if (failed_)
        return;
    failed_ = true;
    error_ = errno != 0 ? errno : EIO;
}

// Only while the buffer holds nothing that is still needed.
void BufferedFile::grow() {
    if (capacity_ >= maxCapacity_)
        return;
    // With a maximum of 1000000 the sizes run 65536, 262144, 1000000. Releasing the old block
    // makes allocateBuffer create one of the new size.
    capacity_ = std::min(maxCapacity_, capacity_ * 4);
    buffer_.reset();
}

void BufferedFile::allocateBuffer() {
    if (!buffer_)
        buffer_ = std::make_unique_for_overwrite<unsigned char[]>(capacity_);
}

// Keeps the memory, its contents and bufferStart_; flushWrites relies on this.
void BufferedFile::dropBuffer() {
    state_ = State::Empty;
    bufferLength_ = 0;
}

bool BufferedFile::moveStream(std::uint64_t to, Transfer next) {
    // A matching offset is not enough: when a read follows a write, or the reverse, the seek is
    // still made, as the C library requires one between them.
    if (streamKnown_ && streamPosition_ == to && (lastTransfer_ == next || lastTransfer_ == Transfer::None))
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

std::size_t BufferedFile::readStream(void* p, std::size_t n, std::uint64_t at) {
    if (!moveStream(at, Transfer::Read))
        return 0;
    errno = 0;
    const std::size_t got = std::fread(p, 1, n, fp_);
    streamPosition_ += got;
    lastTransfer_ = Transfer::Read;
    if (got < n) {
        if (std::ferror(fp_))
            fail();
        // The end-of-file mark is sticky; the next read here may find more (this
        // file's own writes), so start over with a clean stream.
        std::clearerr(fp_);
        // Forces a real seek before the next transfer, even at the same offset.
        streamKnown_ = false;
    }
    return got;
}

std::size_t BufferedFile::writeStream(const void* p, std::size_t n, std::uint64_t at) {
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
bool BufferedFile::flushWrites() {
    if (state_ != State::Writing)
        return !writeFailed_;
    const std::size_t length = bufferLength_;
    // The state is cleared before writing, so a failed run is not sent again by a later flush or
    // close.
    dropBuffer();
    if (length == 0)
        return !writeFailed_;
    if (writeFailed_)
        return false;
    return writeStream(buffer_.get(), length, bufferStart_) == length;
}

} // namespace korvel
