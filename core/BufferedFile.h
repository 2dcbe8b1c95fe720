#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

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
class BufferedFile {
public:
    static constexpr std::size_t kFirstBufferSize = 64 * 1024;

    // Opens `path` with std::fopen's `mode`; null when that fails (errno says why).
    static std::unique_ptr<BufferedFile> open(const char* path, const char* mode, std::size_t capacity);

    // Takes over `fp`, on which nothing may have been read, written or sought yet:
    // its own buffering is switched off.
    BufferedFile(std::FILE* fp, std::size_t capacity);
    // Closes the file unless close() did.
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // As std::fread and std::fwrite: the number of whole items transferred. Reading
    // past the end is no failure.
    std::size_t read(void* p, std::size_t size, std::size_t count);
    std::size_t write(const void* p, std::size_t size, std::size_t count);
    // SEEK_SET, SEEK_CUR or SEEK_END; a position past the end is allowed (a write
    // there leaves a gap of zeros), one before the start is not.
    bool seek(std::int64_t offset, int whence);
    std::uint64_t tell() const { return position_; }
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

    void fail();
    void grow();
    void allocateBuffer();
    void dropBuffer();
    bool moveStream(std::uint64_t to, Transfer next);
    std::size_t readStream(void* p, std::size_t n, std::uint64_t at);
    std::size_t writeStream(const void* p, std::size_t n, std::uint64_t at);
    bool flushWrites();

    std::FILE* fp_;
    std::size_t maxCapacity_;
    std::size_t capacity_;
    std::unique_ptr<unsigned char[]> buffer_;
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
    bool failed_ = false;
    int error_ = 0;
};

} // namespace korvel
