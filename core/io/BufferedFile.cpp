#include "io/BufferedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "os/FileSystem.h"

namespace korvel {

namespace {

std::size_t ByteCount(std::size_t size, std::size_t count) {
    if (size == 0 || count == 0)
        return 0;
    if (count > std::numeric_limits<std::size_t>::max() / size)
        return 0;
    return size * count;
}

} // namespace

std::unique_ptr<BufferedFile> BufferedFile::open(const char* path, const char* mode, std::size_t capacity,
                                                 Overlap overlap) {
    std::FILE* fp = os::OpenFile(path, mode);
    if (!fp)
        return nullptr;
    return std::make_unique<BufferedFile>(fp, capacity, overlap);
}

BufferedFile::BufferedFile(std::FILE* fp, std::size_t capacity, Overlap overlap)
    : fp_(fp), maxCapacity_(std::max<std::size_t>(capacity, 1)),
      capacity_(std::min<std::size_t>(maxCapacity_, kFirstBufferSize)), overlap_(overlap == Overlap::Background) {
    // The stream itself stays unbuffered: this class buffers, and large transfers
    // go between the caller's memory and the system directly.
    std::setvbuf(fp_, nullptr, _IONBF, 0);
}

BufferedFile::~BufferedFile() {
    if (fp_)
        close();
}

std::size_t BufferedFile::readSlowly(void* p, std::size_t size, std::size_t count) {
    const std::size_t total = ByteCount(size, count);
    if (total == 0)
        return 0;
    if (state_ == State::Writing && !flushWrites())
        return 0;
    auto* out = static_cast<unsigned char*>(p);
    std::size_t done = 0;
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
            const std::size_t n = overlap_ && remaining >= kReadInPartsFrom
                                      ? readInParts(out + done, remaining, position_)
                                      : readStream(out + done, remaining, position_);
            done += n;
            position_ += n;
            break;
        }
        const bool straightOn = state_ == State::Reading && position_ == bufferStart_ + bufferLength_;
        if (!(straightOn && takeReadAhead())) {
            if (straightOn)
                grow();
            allocateBuffer();
            state_ = State::Reading;
            bufferStart_ = position_;
            bufferLength_ = readStream(buffer_.get(), capacity_, position_);
        }
        if (bufferLength_ == 0)
            break;
        if (straightOn)
            readAhead();
    }
    return done / size;
}

std::size_t BufferedFile::writeSlowly(const void* p, std::size_t size, std::size_t count) {
    const std::size_t total = ByteCount(size, count);
    if (total == 0 || writeFailed_)
        return 0;
    wrote_ = true;
    if (state_ == State::Reading)
        dropBuffer();
    if (state_ == State::Writing && (position_ != bufferStart_ + bufferLength_ || bufferLength_ + total > capacity_)) {
        const bool straightOn = position_ == bufferStart_ + bufferLength_;
        if (!(straightOn && handOverWrites())) {
            if (!flushWrites())
                return 0;
            if (straightOn)
                grow();
        }
        if (writeFailed_)
            return 0;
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

bool BufferedFile::seekSlowly(std::int64_t offset, int whence) {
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
        settle();
        errno = 0;
        if (os::Seek(fp_, 0, SEEK_END) != 0) {
            fail();
            return false;
        }
        const std::int64_t end = os::Tell(fp_);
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
    settle();
    ok = ok && !writeFailed_;
    errno = 0;
    if (std::fflush(fp_) != 0) {
        fail();
        ok = false;
    }
    return ok;
}

bool BufferedFile::close() {
    bool ok = flushWrites();
    settle();
    ok = ok && !writeFailed_;
    thread_.reset();
    spare_.reset();
    const std::uint64_t end = std::max(prefillStart_, writtenEnd_);
    if (ok && prefillEnd_ > end) {
        if (const std::error_code cut = os::CutFile(fp_, end)) {
            failWith(cut.value());
            ok = false;
        }
    }
    // What is still only in memory starts for the disk now, beside whatever the
    // caller does next; a file written last (an index at close) then syncs fast.
    // A small file is left to its sync: a batch syncs many of them side by side,
    // and starting each one here would cost the conversion more than its sync.
    if (ok && wrote_ && end >= kWriteBackFrom)
        os::StartWriteBack(fp_, 0, 0);
    errno = 0;
    if (std::fclose(fp_) != 0) {
        fail();
        ok = false;
    }
    fp_ = nullptr;
    return ok;
}

void BufferedFile::fail() { failWith(errno); }

void BufferedFile::failWith(int error) {
    if (failed_)
        return;
    failed_ = true;
    error_ = error != 0 ? error : EIO;
}

// Only while the buffer holds nothing that is still needed.
void BufferedFile::grow() {
    if (capacity_ >= maxCapacity_)
        return;
    capacity_ = std::min(maxCapacity_, capacity_ * 4);
    buffer_.reset();
}

void BufferedFile::allocateBuffer() {
    if (!buffer_)
        buffer_ = std::make_unique_for_overwrite<unsigned char[]>(capacity_);
}

void BufferedFile::dropBuffer() {
    state_ = State::Empty;
    bufferLength_ = 0;
}

// Touches nothing but the stream and this transfer, so that it may run on the
// background thread.
void BufferedFile::StreamTransfer::perform(std::FILE* fp) {
    errno = 0;
    if (seekFirst && os::Seek(fp, at, SEEK_SET) != 0) {
        seekFailed = true;
        error = errno;
        return;
    }
    // A call that a signal cut short (Ctrl-C in korvel-convert) goes on where it
    // stopped: the signal is answered at the next progress report, not as a failure.
    if (kind == Transfer::Write) {
        for (;;) {
            errno = 0;
            done += std::fwrite(data + done, 1, length - done, fp);
            if (done == length)
                break;
            const bool interrupted = errno == EINTR;
            streamError = true;
            error = errno;
            std::clearerr(fp);
            if (!interrupted)
                break;
            streamError = false;
            error = 0;
        }
    } else {
        for (;;) {
            errno = 0;
            done += std::fread(data + done, 1, length - done, fp);
            if (done == length)
                break;
            streamError = std::ferror(fp) != 0;
            error = errno;
            // The end-of-file mark is sticky; the next read here may find more
            // (this file's own writes), so start over with a clean stream.
            std::clearerr(fp);
            if (!(streamError && error == EINTR))
                break;
            streamError = false;
            error = 0;
        }
    }
}

BufferedFile::StreamTransfer BufferedFile::prepare(Transfer kind, void* data, std::size_t n, std::uint64_t at) {
    settle();
    StreamTransfer t;
    t.kind = kind;
    t.data = static_cast<unsigned char*>(data);
    t.length = n;
    t.at = at;
    t.seekFirst =
        !(streamKnown_ && streamPosition_ == at && (lastTransfer_ == kind || lastTransfer_ == Transfer::None));
    return t;
}

// Brings the stream's state up to date from a transfer that has ended. A failure
// is kept unless the caller never asked for these bytes (`keepFailure` false).
std::size_t BufferedFile::finish(const StreamTransfer& t, bool keepFailure) {
    const bool writing = t.kind == Transfer::Write;
    if (t.seekFailed) {
        streamKnown_ = false;
        if (keepFailure)
            failWith(t.error);
        if (writing)
            writeFailed_ = true;
        return 0;
    }
    streamPosition_ = t.at + t.done;
    streamKnown_ = true;
    lastTransfer_ = t.kind;
    if (writing)
        writtenEnd_ = std::max(writtenEnd_, streamPosition_);
    if (t.done < t.length) {
        streamKnown_ = false;
        if (writing) {
            failWith(t.error != 0 ? t.error : EIO);
            writeFailed_ = true;
        } else if (t.streamError && keepFailure) {
            failWith(t.error);
        }
    }
    return t.done;
}

std::size_t BufferedFile::readStream(void* p, std::size_t n, std::uint64_t at) {
    StreamTransfer t = prepare(Transfer::Read, p, n, at);
    t.perform(fp_);
    return finish(t);
}

// A large read goes in parts side by side, the first on the caller's thread and
// each other one on a thread of its own: into memory fresh from the system, what
// such a read mostly waits for is the system making the pages it lands on, and
// that goes on several processors at once.
std::size_t BufferedFile::readInParts(unsigned char* p, std::size_t n, std::uint64_t at) {
    settle();
    struct Part {
        std::size_t offset = 0;
        std::size_t length = 0;
        std::size_t done = 0;
        int error = 0;
    };
    const std::size_t count = std::min(kReadParts, n / (kReadInPartsFrom / 2));
    std::vector<Part> parts(count);
    for (std::size_t i = 0; i < count; ++i) {
        parts[i].offset = n / count * i;
        parts[i].length = i + 1 == count ? n - parts[i].offset : n / count;
    }
    const auto read = [this, p, at](Part& part) {
        part.done = os::ReadAt(fp_, p + part.offset, part.length, at + part.offset, part.error);
    };
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < count; ++i) {
        try {
            helpers.emplace_back(read, std::ref(parts[i]));
        } catch (const std::system_error&) {
            read(parts[i]);
        }
    }
    read(parts[0]);
    for (std::thread& helper : helpers)
        helper.join();
    // A stream that is no file of the system's reads as a stream.
    if (parts[0].done == 0 && parts[0].error == EBADF)
        return readStream(p, n, at);
    streamKnown_ = false;
    lastTransfer_ = Transfer::None;
    // The bytes up to the first part that fell short: the end of the file, or a
    // failure, which counts.
    std::size_t done = 0;
    for (const Part& part : parts) {
        done += part.done;
        if (part.error != 0) {
            failWith(part.error);
            break;
        }
        if (part.done < part.length)
            break;
    }
    return done;
}

std::size_t BufferedFile::writeStream(const void* p, std::size_t n, std::uint64_t at) {
    settle();
    if (writeFailed_)
        return 0;
    StreamTransfer t = prepare(Transfer::Write, const_cast<void*>(p), n, at);
    t.perform(fp_);
    return finish(t);
}

// Hands buffered writes to the stream; false when they did not all get there.
bool BufferedFile::flushWrites() {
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

void BufferedFile::prefill(std::uint64_t end) {
    // A file that stays within one buffer is not worth a thread.
    if (!overlap_ || pending_ || wrote_ || prefillEnd_ != 0 || end <= maxCapacity_)
        return;
    if (!thread_) {
        try {
            thread_ = std::make_unique<TransferThread>();
        } catch (const std::system_error&) {
            return;
        }
    }
    pending_ = true;
    prefilling_ = true;
    thread_->start([this, end] {
        if (os::Seek(fp_, 0, SEEK_END) != 0)
            return;
        const std::int64_t start = os::Tell(fp_);
        if (start < 0 || static_cast<std::uint64_t>(start) >= end)
            return;
        constexpr std::size_t kChunk = std::size_t{1} << 20;
        const auto zeros = std::make_unique<unsigned char[]>(kChunk);
        std::uint64_t at = static_cast<std::uint64_t>(start);
        prefillStart_ = at;
        while (at < end) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
            const std::size_t done = std::fwrite(zeros.get(), 1, n, fp_);
            at += done;
            if (done < n) {
                std::clearerr(fp_);
                break;
            }
        }
        prefillEnd_ = at;
    });
}

// Only buffers of the full capacity go to the background: a file that stays small
// never starts a thread.
bool BufferedFile::overlapping() const { return overlap_ && capacity_ == maxCapacity_; }

// Starts the spare buffer's transfer of `length` bytes at `at` on the background
// thread; false when no thread can be had (the caller then transfers itself).
bool BufferedFile::startBackground(Transfer kind, std::uint64_t at, std::size_t length) {
    if (!thread_) {
        try {
            thread_ = std::make_unique<TransferThread>();
        } catch (const std::system_error&) {
            overlap_ = false;
            return false;
        }
    }
    background_ = prepare(kind, spare_.get(), length, at);
    pending_ = true;
    thread_->start([this] {
        background_.perform(fp_);
        // The system starts writing these bytes to the disk now, so that the sync
        // before the file is committed has little left to wait for.
        if (background_.kind == Transfer::Write && background_.done > 0)
            os::StartWriteBack(fp_, background_.at, background_.done);
    });
    return true;
}

// The full write buffer goes to the background thread and an empty one takes its
// place. False when the caller should flush it itself.
bool BufferedFile::handOverWrites() {
    if (!overlapping() || writeFailed_)
        return false;
    settle(); // the previous hand-over, whose buffer becomes the spare
    if (writeFailed_)
        return true;
    if (!spare_)
        spare_ = std::make_unique_for_overwrite<unsigned char[]>(capacity_);
    std::swap(buffer_, spare_);
    if (!startBackground(Transfer::Write, bufferStart_, bufferLength_)) {
        std::swap(buffer_, spare_);
        return false;
    }
    bufferStart_ = position_;
    bufferLength_ = 0;
    return true;
}

// Fetches the buffer after the current one on the background thread, when the
// current one is full (there may be more) and of the full capacity.
void BufferedFile::readAhead() {
    if (!overlapping() || pending_ || bufferLength_ != capacity_)
        return;
    if (!spare_)
        spare_ = std::make_unique_for_overwrite<unsigned char[]>(capacity_);
    startBackground(Transfer::Read, bufferStart_ + bufferLength_, capacity_);
}

// Makes the bytes read ahead the current buffer, when they start where the caller
// stands. A read-ahead that found the end is no answer: the file may have grown
// since, so the caller reads for itself.
bool BufferedFile::takeReadAhead() {
    if (!pending_ || background_.kind != Transfer::Read || background_.at != position_)
        return false;
    thread_->wait();
    pending_ = false;
    const std::size_t length = finish(background_);
    if (length == 0 && !background_.seekFailed && !background_.streamError)
        return false;
    bufferLength_ = length;
    std::swap(buffer_, spare_);
    bufferStart_ = position_;
    return true;
}

// Waits for the background transfer and brings the stream's state up to date; a
// read ahead that nobody took is dropped.
void BufferedFile::settle() {
    if (!pending_)
        return;
    thread_->wait();
    pending_ = false;
    if (prefilling_) {
        // The stream stands wherever the zeros ended.
        prefilling_ = false;
        streamKnown_ = false;
        lastTransfer_ = Transfer::None;
        return;
    }
    finish(background_, background_.kind == Transfer::Write);
}

} // namespace korvel
