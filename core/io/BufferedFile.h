#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "io/TransferThread.h"

namespace korvel {

// A stdio file with its own read-ahead and write-behind buffer, for callers that
// seek before nearly every read or write.
//
// With plain stdio every seek empties the stream's buffer, so a seek-then-read
// pattern costs a system seek and read per call. Here a seek only moves the
// remembered position; the system is asked to seek only when data has to move at
// a position other than where the file already stands. The buffer starts at
// kFirstBufferSize and grows towards the capacity while the file is read or
// written straight on, so small files stay cheap. Transfers at least as large as
// the buffer go between the caller's memory and the system directly.
//
// Buffered writes reach the file at the latest at flush() or close(). A failure
// there, or anywhere else, is kept: failed() and error() tell the first one.
// After a failed write, further writes are refused.
//
// With Overlap::Background, a file read or written straight on with a buffer of
// the full capacity moves its data on a second thread while the caller goes on:
// a full write buffer is handed over while the next one fills, and the buffer
// after the one being read is fetched ahead. Nothing else changes for the caller,
// except that a write that fails there shows at the next call that has to wait
// for it (the next hand-over, a read, seek to the end, flush or close), not at
// the write that filled the buffer. A read-ahead that fails is forgotten unless
// the caller comes to read those bytes. A read of many megabytes at once (a
// whole index) is split into parts read side by side on several threads.
class BufferedFile {
public:
    static constexpr std::size_t kFirstBufferSize = 64 * 1024;
    // Files smaller than this start for the disk only when they are synced.
    static constexpr std::uint64_t kWriteBackFrom = std::uint64_t{1} << 20;
    enum class Overlap { None, Background };

    // Opens `path` with std::fopen's `mode`; null when that fails (errno says why).
    static std::unique_ptr<BufferedFile> open(const char* path, const char* mode, std::size_t capacity,
                                              Overlap overlap = Overlap::None);

    // Takes over `fp`, on which nothing may have been read, written or sought yet:
    // its own buffering is switched off.
    BufferedFile(std::FILE* fp, std::size_t capacity, Overlap overlap = Overlap::None);
    // Closes the file unless close() did.
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // As std::fread and std::fwrite: the number of whole items transferred. Reading
    // past the end is no failure.
    std::size_t read(void* p, std::size_t size, std::size_t count) {
        return readFromBuffer(p, size, count) ? count : readSlowly(p, size, count);
    }
    std::size_t write(const void* p, std::size_t size, std::size_t count) {
        return writeToBuffer(p, size, count) ? count : writeSlowly(p, size, count);
    }
    // A reader of records seeks before each one and reads it whole, a writer appends
    // them one after another: such a call, served by the buffer alone, is done here
    // without a call out of line. True when it was (all `count` items moved, and no
    // failure can have come of it); false when nothing was done and read() or
    // write() has to.
    bool readFromBuffer(void* p, std::size_t size, std::size_t count) {
        const std::size_t total = size == 1 ? count : count == 1 ? size : 0;
        if (total == 0 || state_ != State::Reading || position_ < bufferStart_)
            return false;
        const std::uint64_t offset = position_ - bufferStart_;
        if (offset > bufferLength_ || total > bufferLength_ - offset)
            return false;
        position_ += total;
        std::memcpy(p, buffer_.get() + offset, total);
        return true;
    }
    bool writeToBuffer(const void* p, std::size_t size, std::size_t count) {
        const std::size_t total = size == 1 ? count : count == 1 ? size : 0;
        if (total == 0 || state_ != State::Writing || writeFailed_ || position_ != bufferStart_ + bufferLength_ ||
            total >= capacity_ - bufferLength_)
            return false;
        unsigned char* to = buffer_.get() + bufferLength_;
        bufferLength_ += total;
        position_ += total;
        std::memcpy(to, p, total);
        return true;
    }
    // SEEK_SET, SEEK_CUR or SEEK_END; a position past the end is allowed (a write
    // there leaves a gap of zeros), one before the start is not.
    bool seek(std::int64_t offset, int whence) {
        if (whence == SEEK_SET && offset >= 0) {
            position_ = static_cast<std::uint64_t>(offset);
            return true;
        }
        return seekSlowly(offset, whence);
    }
    std::uint64_t tell() const { return position_; }
    // For a file that is written straight on, with Overlap::Background, on which
    // nothing has been written yet: writes zeros on the second thread from the
    // file's end up to `end`, so that the caller's own writes there later find the
    // system's cache already made for them and go faster (a file written all at
    // once at the end, as an index). Until then the caller must not read from that
    // range or seek to the file's end. Nothing is done for a file that stays
    // within the buffer's capacity. close() cuts off again what of the zeros
    // the caller did not write over: the file ends where it ended before or where
    // the caller's writes end, whichever is further. A failure to write the zeros
    // is none of the file's; a failure to cut them off is.
    void prefill(std::uint64_t end);
    // Hands buffered writes to the system.
    bool flush();
    // Flushes and closes; only once. Nothing but failed() and error() afterwards.
    bool close();

    // True once any read, write, seek, flush or close failed.
    bool failed() const { return failed_; }
    // errno of the first failure (EIO when the system gave none).
    int error() const { return error_; }

private:
    // The buffer holds either bytes read ahead from `bufferStart_`, or bytes
    // written from `bufferStart_` that have not reached the stream yet, never both.
    enum class State { Empty, Reading, Writing };
    // The C library wants a positioning call between a read and a write of an
    // update stream; remember which came last.
    enum class Transfer { None, Read, Write };

    // One fread or fwrite at a position, on whichever thread carries it out: the
    // stream's state is brought up to date from it on the caller's thread only.
    struct StreamTransfer {
        Transfer kind = Transfer::None;
        unsigned char* data = nullptr;
        std::size_t length = 0;
        std::uint64_t at = 0;
        bool seekFirst = false;
        // Results.
        bool seekFailed = false;
        std::size_t done = 0;
        bool streamError = false;
        int error = 0;

        void perform(std::FILE* fp);
    };

    std::size_t readSlowly(void* p, std::size_t size, std::size_t count);
    std::size_t writeSlowly(const void* p, std::size_t size, std::size_t count);
    bool seekSlowly(std::int64_t offset, int whence);
    void fail();
    void failWith(int error);
    void grow();
    void allocateBuffer();
    void dropBuffer();
    StreamTransfer prepare(Transfer kind, void* data, std::size_t n, std::uint64_t at);
    std::size_t finish(const StreamTransfer& t, bool keepFailure = true);
    std::size_t readStream(void* p, std::size_t n, std::uint64_t at);
    // With Overlap::Background, reads of at least kReadInPartsFrom bytes go in up
    // to kReadParts parts side by side.
    static constexpr std::size_t kReadInPartsFrom = std::size_t{8} << 20;
    static constexpr std::size_t kReadParts = 4;
    std::size_t readInParts(unsigned char* p, std::size_t n, std::uint64_t at);
    std::size_t writeStream(const void* p, std::size_t n, std::uint64_t at);
    bool flushWrites();
    // Background transfers.
    bool overlapping() const;
    bool startBackground(Transfer kind, std::uint64_t at, std::size_t length);
    bool handOverWrites();
    bool takeReadAhead();
    void readAhead();
    void settle();

    std::FILE* fp_;
    std::size_t maxCapacity_;
    std::size_t capacity_;
    std::unique_ptr<unsigned char[]> buffer_;
    // A buffer of the full capacity that a background transfer uses or used.
    std::unique_ptr<unsigned char[]> spare_;
    bool overlap_;
    std::unique_ptr<TransferThread> thread_;
    bool pending_ = false;
    StreamTransfer background_;
    State state_ = State::Empty;
    std::uint64_t bufferStart_ = 0;
    std::size_t bufferLength_ = 0;
    // Where the caller stands; the stream itself stands at streamPosition_ (when
    // streamKnown_).
    std::uint64_t position_ = 0;
    std::uint64_t streamPosition_ = 0;
    bool streamKnown_ = true;
    Transfer lastTransfer_ = Transfer::None;
    bool writeFailed_ = false;
    bool wrote_ = false;
    // Zeros written ahead of the caller (prefill()): prefillStart_ to prefillEnd_,
    // set on the second thread; prefillEnd_ 0 when there are none. writtenEnd_: the
    // end of the furthest bytes the caller's own writes reached.
    bool prefilling_ = false;
    std::uint64_t prefillStart_ = 0;
    std::uint64_t prefillEnd_ = 0;
    std::uint64_t writtenEnd_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

} // namespace korvel
