// The buffered file, with and without transfers on a second thread: every read,
// write, seek and tell must give what a plain file gives, the system must see data
// move only where it has to, and no failure may stay in a buffer.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Fixtures.h"
#include "io/BufferedFile.h"

namespace korvel {
namespace {

using test::PseudoRandomBytes;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

constexpr std::size_t kMiB = std::size_t{1} << 20;

using Overlap = BufferedFile::Overlap;
// Every caller-visible behaviour is the same in both modes.
constexpr Overlap kOverlaps[] = {Overlap::None, Overlap::Background};

std::string Name(Overlap overlap) { return overlap == Overlap::None ? "plain" : "background"; }

// Each capacity with each mode.
std::vector<std::pair<std::size_t, Overlap>> InBothModes(std::initializer_list<std::size_t> capacities) {
    std::vector<std::pair<std::size_t, Overlap>> setups;
    for (const std::size_t capacity : capacities)
        for (const Overlap overlap : kOverlaps)
            setups.emplace_back(capacity, overlap);
    return setups;
}

std::unique_ptr<BufferedFile> Open(const std::string& path, const char* mode, std::size_t capacity,
                                   Overlap overlap = Overlap::None) {
    std::unique_ptr<BufferedFile> file = BufferedFile::open(path.c_str(), mode, capacity, overlap);
    EXPECT_NE(file, nullptr) << path;
    return file;
}

// One step of a script: read or write `n` bytes, seek by `n` from `whence`, flush,
// or take a while, as a caller busy with records would, so that what the second
// thread was handed is done before the next step rather than during it.
struct Op {
    enum Kind { Read, Write, Seek, Flush, Pause } kind;
    std::int64_t n = 0;
    int whence = SEEK_SET;
};
Op R(std::int64_t n) { return {Op::Read, n}; }
Op W(std::int64_t n) { return {Op::Write, n}; }
Op S(std::int64_t n, int whence = SEEK_SET) { return {Op::Seek, n, whence}; }
Op F() { return {Op::Flush}; }
Op P() { return {Op::Pause}; }

void TakeAWhile() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

// Scripts over a file of 100 bytes, written with a buffer of 16 in mind: they read
// and write across, up to and exactly at buffer ends, and come back to bytes that
// are still in the buffer or were just replaced. In the background mode a buffer of
// 7 or 16 is full size from the start, so every step straight on across a buffer
// end hands writes over or reads ahead.
TEST(BufferedFileTest, ScriptsGiveWhatAPlainFileGives) {
    struct Script {
        const char* name;
        std::vector<Op> ops;
    };
    const Script scripts[] = {
        {"reads across, up to and at buffer ends, then past the end", {R(10), R(10), R(12), R(16), R(100), R(5)}},
        {"read ahead, overwrite part of what was read ahead, read it back",
         {R(4), S(8), W(4), S(0), R(16), S(-20, SEEK_END), R(30)}},
        {"read ahead, write elsewhere, read both places before any flush",
         {R(4), S(60), W(10), S(2), R(6), S(58), R(14), S(0), R(100)}},
        {"writes that fill the buffer exactly, then one more byte", {W(15), W(1), W(1), W(16), W(17), S(0), R(100)}},
        {"write, step back into it, write again, read it all",
         {W(10), S(3), W(2), S(-5, SEEK_CUR), R(20), S(0), R(30)}},
        {"writes past the end leave zeros; the end moves with buffered writes",
         {S(150), W(4), S(0, SEEK_END), W(3), S(-10, SEEK_END), R(20), S(120), R(40)}},
        {"flushes between reads and writes", {W(5), F(), R(5), W(20), F(), S(0), R(40), F(), W(1)}},
        {"transfers larger than the buffer next to buffered ones",
         {R(40), W(40), S(-60, SEEK_CUR), R(100), W(33), S(0), R(200)}},
        {"seeks relative to the current position inside the read-ahead",
         {R(3), S(5, SEEK_CUR), R(2), S(-6, SEEK_CUR), R(4), S(0, SEEK_CUR), W(1), R(3)}},
        {"reads straight on across many buffers, in steps across their ends",
         {R(3), R(13), R(5), R(11), R(15), R(1), R(9), R(14), R(2), R(15), R(40)}},
        {"writes straight on across many buffers and past the end, then read back",
         {S(20), W(5), W(11), W(9), W(7), W(15), W(1), W(13), W(10), W(12), W(6), W(15), S(0), R(200)}},
        {"overwrite the buffer being read ahead, then read on into it",
         {R(10), R(10), R(12), W(5), S(16), R(4), R(12), R(9), S(30), R(7)}},
        {"seek to the end while the next buffer is read ahead, then read where it was going",
         {R(10), R(10), R(12), S(0, SEEK_END), S(32), R(5), R(15), R(15), R(30)}},
        {"seek to the end after the next buffer was read ahead, then read past it",
         {R(10), R(10), R(12), P(), S(0, SEEK_END), S(48), R(5), S(32), R(5), R(15)}},
        {"seek to the end while writes are handed over, then write there and read back",
         {S(90), W(10), W(10), W(10), S(0, SEEK_END), W(4), S(-30, SEEK_END), R(40)}},
    };
    const std::string initial = PseudoRandomBytes(100, 3);
    for (const Script& script : scripts) {
        for (const auto& [capacity, overlap] : InBothModes({1, 7, 16, kMiB})) {
            SCOPED_TRACE(std::string(script.name) + ", capacity " + std::to_string(capacity) + ", " + Name(overlap));
            TempDir dir;
            WriteBytes(dir / "buffered", initial);
            WriteBytes(dir / "plain", initial);
            auto file = Open(dir / "buffered", "r+b", capacity, overlap);
            std::FILE* plain = std::fopen((dir / "plain").c_str(), "r+b");
            ASSERT_TRUE(file && plain);
            off_t plainPos = 0;
            std::vector<char> got(300), want(300);
            for (std::size_t step = 0; step < script.ops.size(); ++step) {
                SCOPED_TRACE("step " + std::to_string(step));
                const Op& op = script.ops[step];
                // The plain stream is put in place before every transfer: stdio wants
                // a positioning call between a read and a write.
                switch (op.kind) {
                case Op::Read: {
                    ASSERT_EQ(fseeko(plain, plainPos, SEEK_SET), 0);
                    const std::size_t n = std::fread(want.data(), 1, op.n, plain);
                    ASSERT_EQ(file->read(got.data(), 1, op.n), n);
                    EXPECT_EQ(std::string(got.data(), n), std::string(want.data(), n));
                    plainPos += static_cast<off_t>(n);
                    break;
                }
                case Op::Write: {
                    const std::string data = PseudoRandomBytes(op.n, static_cast<std::uint32_t>(100 + step));
                    ASSERT_EQ(fseeko(plain, plainPos, SEEK_SET), 0);
                    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), plain), data.size());
                    ASSERT_EQ(file->write(data.data(), 1, data.size()), data.size());
                    plainPos += static_cast<off_t>(data.size());
                    break;
                }
                case Op::Seek:
                    ASSERT_EQ(fseeko(plain, plainPos, SEEK_SET), 0);
                    ASSERT_EQ(fseeko(plain, op.n, op.whence), 0);
                    plainPos = ftello(plain);
                    ASSERT_TRUE(file->seek(op.n, op.whence));
                    break;
                case Op::Flush:
                    ASSERT_EQ(std::fflush(plain), 0);
                    ASSERT_TRUE(file->flush());
                    break;
                case Op::Pause:
                    TakeAWhile();
                    break;
                }
                ASSERT_EQ(file->tell(), static_cast<std::uint64_t>(plainPos));
            }
            EXPECT_TRUE(file->close());
            EXPECT_FALSE(file->failed()) << file->error();
            ASSERT_EQ(std::fclose(plain), 0);
            EXPECT_TRUE(ReadBytes(dir / "buffered") == ReadBytes(dir / "plain"));
        }
    }
}

// Random reads, writes and seeks on an update stream, checked step by step
// against the same operations on a string. A buffer of 16 or 512 is full size from
// the start, so the background mode hands over and reads ahead throughout.
TEST(BufferedFileTest, MixedReadsWritesAndSeeksMatchAPlainByteModel) {
    for (const auto& [capacity, overlap] : InBothModes({1, 16, 512, kMiB})) {
        SCOPED_TRACE("capacity " + std::to_string(capacity) + ", " + Name(overlap));
        TempDir dir;
        const std::string path = dir / "data.bin";
        std::string model = PseudoRandomBytes(3000, 7);
        WriteBytes(path, model);

        auto f = Open(path, "r+b", capacity, overlap);
        ASSERT_NE(f, nullptr);
        std::mt19937 random(12345);
        auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        std::size_t pos = 0;
        std::vector<char> buffer(8000);
        for (int step = 0; step < 3000; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const std::size_t op = below(12);
            if (op <= 2) {
                pos = below(model.size() + 50);
                ASSERT_TRUE(f->seek(static_cast<std::int64_t>(pos), SEEK_SET));
            } else if (op == 3) {
                const std::size_t back = below(std::min<std::size_t>(model.size(), 100) + 1);
                ASSERT_TRUE(f->seek(-static_cast<std::int64_t>(back), SEEK_END));
                pos = model.size() - back;
            } else if (op <= 7) {
                // Bytes, 8-byte items, or one item of any size (as shapelib reads
                // a record): a short item is read as far as it goes and not counted.
                const std::size_t bytes = below(6) == 0 ? below(buffer.size()) : below(200);
                const std::size_t size = op == 7 ? 8 : op == 6 ? std::max<std::size_t>(bytes, 1) : 1;
                const std::size_t count = op == 6 ? 1 : bytes / size;
                const std::string want = pos < model.size() ? model.substr(pos, count * size) : "";
                const std::size_t got = f->read(buffer.data(), size, count);
                ASSERT_EQ(got, want.size() / size);
                ASSERT_EQ(std::string(buffer.data(), want.size()), want);
                pos += want.size();
            } else if (op <= 10) {
                // Bytes, or one item of all of them (as shapelib appends a record).
                const std::size_t bytes = below(6) == 0 ? below(buffer.size()) : below(120);
                const std::string data = PseudoRandomBytes(bytes, static_cast<std::uint32_t>(step));
                if (op == 10)
                    ASSERT_EQ(f->write(data.data(), bytes, 1), bytes != 0 ? 1u : 0u);
                else
                    ASSERT_EQ(f->write(data.data(), 1, bytes), bytes);
                if (pos > model.size())
                    model.resize(pos, '\0');
                model.replace(pos, std::min(bytes, model.size() - pos), data);
                pos += bytes;
            } else {
                ASSERT_EQ(f->tell(), pos);
                if (below(2)) {
                    ASSERT_TRUE(f->flush());
                }
            }
        }
        ASSERT_TRUE(f->close());
        EXPECT_FALSE(f->failed());
        EXPECT_TRUE(ReadBytes(path) == model);
    }
}

// Where the system's own file position stands: the end of what it was last asked
// to read or write.
off_t SystemPosition(std::FILE* fp) { return lseek(fileno(fp), 0, SEEK_CUR); }

off_t SystemSize(std::FILE* fp) {
    struct stat st {};
    return fstat(fileno(fp), &st) == 0 ? st.st_size : -1;
}

// Read or written straight on, the buffer starts at 64 KiB and grows fourfold up
// to the capacity: each step below is one transfer the system saw.
TEST(BufferedFileTest, BufferGrowsFromTheFirstSizeToTheCapacity) {
    struct Case {
        const char* name;
        std::size_t capacity;
        bool writing;
        std::vector<off_t> steps;
    };
    // Reads fetch whole buffers; writes of 1000 bytes flush as many as fit.
    const Case cases[] = {
        {"reading, capacity 1 MiB", kMiB, false, {65536, 262144, 1048576, 1048576}},
        {"reading, capacity between steps", 100000, false, {65536, 100000, 100000}},
        {"reading, capacity of the first size", 65536, false, {65536, 65536}},
        {"reading, capacity below the first size", 4096, false, {4096, 4096, 4096}},
        {"writing, capacity 1 MiB", kMiB, true, {65000, 262000, 1048000, 1048000}},
        {"writing, capacity between steps", 100000, true, {65000, 100000, 100000}},
        {"writing, capacity below the first size", 4096, true, {4000, 4000, 4000}},
    };
    const std::string content = PseudoRandomBytes(4 * kMiB, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "data.bin";
        WriteBytes(path, c.writing ? "" : content);
        std::FILE* fp = std::fopen(path.c_str(), c.writing ? "wb" : "rb");
        ASSERT_NE(fp, nullptr);
        BufferedFile file(fp, c.capacity);
        std::vector<off_t> steps;
        off_t last = 0;
        std::size_t done = 0;
        std::vector<char> chunk(1000);
        while (steps.size() < c.steps.size() && done + chunk.size() <= content.size()) {
            if (c.writing) {
                ASSERT_EQ(file.write(content.data() + done, 1, chunk.size()), chunk.size());
            } else {
                ASSERT_EQ(file.read(chunk.data(), 1, chunk.size()), chunk.size());
                ASSERT_EQ(std::string(chunk.data(), chunk.size()), content.substr(done, chunk.size()));
            }
            done += chunk.size();
            const off_t now = c.writing ? SystemSize(fp) : SystemPosition(fp);
            if (now != last) {
                steps.push_back(now - last);
                last = now;
            }
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_TRUE(file.close());
        if (c.writing) {
            EXPECT_TRUE(ReadBytes(path) == content.substr(0, done));
        }
    }
}

#ifdef __GLIBC__
// A stream over a string that knows its own position and counts the seeks that
// reach it: what the system would see of a file. (Such a stream is read a byte at
// a time when unbuffered, so only positions and seeks say anything here.) Bytes
// from `badFrom` to `badTo` can be neither read nor written (EIO), as on a bad
// stretch of a disk.
struct CountingStream {
    std::string data;
    off64_t position = 0;
    int seeks = 0;
    off64_t badFrom = 0;
    off64_t badTo = 0;

    static ssize_t Read(void* cookie, char* p, size_t n) {
        auto& s = *static_cast<CountingStream*>(cookie);
        if (s.position < s.badTo && s.position + static_cast<off64_t>(n) > s.badFrom) {
            if (s.position >= s.badFrom) {
                errno = EIO;
                return -1;
            }
            n = static_cast<size_t>(s.badFrom - s.position); // what comes before it
        }
        const std::size_t size = s.data.size();
        const std::size_t got = s.position >= static_cast<off64_t>(size) ? 0 : std::min(n, size - s.position);
        std::copy_n(s.data.data() + s.position, got, p);
        s.position += static_cast<off64_t>(got);
        return static_cast<ssize_t>(got);
    }
    static ssize_t Write(void* cookie, const char* p, size_t n) {
        auto& s = *static_cast<CountingStream*>(cookie);
        if (s.position < s.badTo && s.position + static_cast<off64_t>(n) > s.badFrom) {
            errno = EIO;
            return 0; // a failed write must not say -1 here
        }
        if (s.data.size() < s.position + n)
            s.data.resize(s.position + n, '\0');
        s.data.replace(s.position, n, p, n);
        s.position += static_cast<off64_t>(n);
        return static_cast<ssize_t>(n);
    }
    static int Seek(void* cookie, off64_t* offset, int whence) {
        auto& s = *static_cast<CountingStream*>(cookie);
        ++s.seeks;
        const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s.position : s.data.size();
        s.position = base + *offset;
        *offset = s.position;
        return 0;
    }
    static int Close(void*) { return 0; }

    std::FILE* open() { return fopencookie(this, "r+b", {Read, Write, Seek, Close}); }
};
#endif

// A seek only moves the remembered position: the system reads where data is
// missing, writes when the buffer has to make room or is flushed, and is asked to
// seek only where the next transfer is not where it stands. Plain mode only: in the
// background mode the system's position moves when the second thread gets to it.
TEST(BufferedFileTest, TheSystemSeesTransfersOnlyWhereDataHasToMove) {
#ifndef __GLIBC__
    GTEST_SKIP() << "needs fopencookie";
#else
    struct Step {
        Op op;
        off64_t systemPosition; // after the step
        int systemSeeks;        // so far
    };
    const Step steps[] = {
        {R(10), 65536, 0},   // the first buffer read ahead
        {S(5000), 65536, 0}, // inside it: nothing
        {R(10), 65536, 0},
        {S(100), 65536, 0},
        {R(10), 65536, 0},
        {S(-3, SEEK_CUR), 65536, 0},
        {R(1), 65536, 0},
        {S(150000), 65536, 0}, // a write elsewhere waits in the buffer
        {W(10), 65536, 0},
        {S(70000), 65536, 0},
        {R(10), 70000 + 65536, 2},     // a read elsewhere: the write goes first
        {S(150000), 70000 + 65536, 2}, // the written bytes are read back
        {R(10), 150000 + 65536, 3},
        {W(20), 150000 + 65536, 3}, // straight on, in the buffer
        {F(), 150000 + 30, 4},
        {W(5), 150000 + 30, 4}, // straight on from where the system stands
        {F(), 150000 + 35, 4},
        {R(10), 150000 + 35 + 65536, 5}, // same place, but a read after a write
    };
    CountingStream stream;
    stream.data = PseudoRandomBytes(300000, 5);
    std::string model = stream.data;
    BufferedFile file(stream.open(), kMiB);
    std::vector<char> got(100);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Op& op = steps[i].op;
        const std::size_t pos = file.tell();
        switch (op.kind) {
        case Op::Read:
            ASSERT_EQ(file.read(got.data(), 1, op.n), static_cast<std::size_t>(op.n));
            EXPECT_EQ(std::string(got.data(), op.n), model.substr(pos, op.n));
            break;
        case Op::Write: {
            const std::string data = PseudoRandomBytes(op.n, static_cast<std::uint32_t>(i));
            ASSERT_EQ(file.write(data.data(), 1, data.size()), data.size());
            model.replace(pos, data.size(), data);
            break;
        }
        case Op::Seek:
            ASSERT_TRUE(file.seek(op.n, op.whence));
            break;
        case Op::Flush:
            ASSERT_TRUE(file.flush());
            break;
        case Op::Pause:
            TakeAWhile();
            break;
        }
        EXPECT_EQ(stream.position, steps[i].systemPosition);
        EXPECT_EQ(stream.seeks, steps[i].systemSeeks);
    }
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.failed());
    EXPECT_TRUE(stream.data == model);
#endif
}

// Writes that fail where the system refuses them: the failure shows at the call
// that hands the bytes over, with its errno, and later writes are refused.
TEST(BufferedFileTest, WriteFailuresShowAtTheCallThatReachesTheSystem) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    WriteBytes(dir / "readonly.bin", "existing bytes");
    struct Case {
        const char* name;
        std::string path;
        const char* mode;
        std::size_t bytes;
        bool flushFirst;
        bool writeFails; // the write itself, not a later flush or close
        int error;
    };
    const Case cases[] = {
        {"full disk, small write, caught at close", "/dev/full", "wb", 100, false, false, ENOSPC},
        {"full disk, small write, caught at flush", "/dev/full", "wb", 100, true, false, ENOSPC},
        {"full disk, write of a whole buffer", "/dev/full", "wb", kMiB, false, true, ENOSPC},
        {"read-only file, small write, caught at close", dir / "readonly.bin", "rb", 100, false, false, EBADF},
        {"read-only file, small write, caught at flush", dir / "readonly.bin", "rb", 100, true, false, EBADF},
        {"read-only file, write of a whole buffer", dir / "readonly.bin", "rb", kMiB, false, true, EBADF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = Open(c.path, c.mode, kMiB);
        ASSERT_NE(f, nullptr);
        const std::vector<char> data(c.bytes, 'x');
        EXPECT_EQ(f->write(data.data(), 1, data.size()), c.writeFails ? 0u : data.size());
        EXPECT_EQ(f->failed(), c.writeFails);
        if (c.flushFirst) {
            EXPECT_FALSE(f->flush());
            EXPECT_TRUE(f->failed());
        }
        if (f->failed()) {
            EXPECT_EQ(f->write("y", 1, 1), 0u);
        }
        EXPECT_FALSE(f->close());
        EXPECT_TRUE(f->failed());
        EXPECT_EQ(f->error(), c.error);
    }
    EXPECT_EQ(ReadBytes(dir / "readonly.bin"), "existing bytes");
}

// Writes straight on in the background mode, 100 bytes at a time into a buffer of
// 256: from the third write on, every second one hands the two before it to the
// second thread. A buffer the system refuses there shows at the next call that
// waits for it: the next hand-over, or else flush or close. Later writes are
// refused.
TEST(BufferedFileTest, BackgroundWriteFailuresShowAtTheNextWaitForThem) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    WriteBytes(dir / "readonly.bin", "existing bytes");
#ifdef __GLIBC__
    CountingStream stream;
    const auto badStretch = [&] { return stream.open(); };
#endif
    struct Case {
        const char* name;
        std::function<std::FILE*()> open;
        std::size_t pieces;
        bool flushFirst;
        bool shownByWrites; // a later hand-over waited for the failed one
        int error;
    };
    const auto openFile = [](std::string path, const char* mode) {
        return [=] { return std::fopen(path.c_str(), mode); };
    };
    const std::vector<Case> cases = {
        {"full disk, several hand-overs", openFile("/dev/full", "wb"), 10, false, true, ENOSPC},
        {"full disk, one hand-over, caught at flush", openFile("/dev/full", "wb"), 3, true, false, ENOSPC},
        {"full disk, one hand-over, caught at close", openFile("/dev/full", "wb"), 3, false, false, ENOSPC},
        {"read-only file, several hand-overs", openFile(dir / "readonly.bin", "rb"), 10, true, true, EBADF},
        {"read-only file, one hand-over, caught at close", openFile(dir / "readonly.bin", "rb"), 3, false, false,
         EBADF},
#ifdef __GLIBC__
        // Only the second buffer handed over fails, and nothing after it would: a
        // failure lost on the second thread would go unseen.
        {"bad stretch, several hand-overs", badStretch, 10, false, true, EIO},
        {"bad stretch, two hand-overs, caught at flush", badStretch, 5, true, false, EIO},
        {"bad stretch, two hand-overs, caught at close", badStretch, 5, false, false, EIO},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef __GLIBC__
        stream = CountingStream{};
        stream.badFrom = 300;
        stream.badTo = 301;
#endif
        std::FILE* fp = c.open();
        ASSERT_NE(fp, nullptr);
        BufferedFile f(fp, 256, Overlap::Background);
        const std::string piece(100, 'x');
        bool refused = false;
        for (std::size_t i = 0; i < c.pieces; ++i) {
            SCOPED_TRACE("write " + std::to_string(i));
            const std::size_t written = f.write(piece.data(), 1, piece.size());
            if (!refused && written == 0) {
                refused = true;
                EXPECT_TRUE(f.failed());
            }
            EXPECT_EQ(written, refused ? 0u : piece.size());
        }
        EXPECT_EQ(refused, c.shownByWrites);
        EXPECT_EQ(f.failed(), c.shownByWrites);
        if (c.flushFirst) {
            EXPECT_FALSE(f.flush());
            EXPECT_TRUE(f.failed());
            EXPECT_EQ(f.write("y", 1, 1), 0u);
        }
        EXPECT_FALSE(f.close());
        EXPECT_TRUE(f.failed());
        EXPECT_EQ(f.error(), c.error);
#ifdef __GLIBC__
        // The buffer before the bad one got there, nothing after it.
        if (c.error == EIO) {
            EXPECT_EQ(stream.data, std::string(200, 'x'));
        }
#endif
    }
    EXPECT_EQ(ReadBytes(dir / "readonly.bin"), "existing bytes");
}

// A file size limit cuts a write short: what fits reaches the file, and EFBIG is
// kept (SIGXFSZ ignored, as a child process under a limit would).
TEST(BufferedFileTest, WritePastTheFileSizeLimitFailsWithEFBIG) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a child process under a file size limit (fork, setrlimit): POSIX only";
#endif
    struct Case {
        const char* name;
        std::size_t capacity;
        Overlap overlap;
        std::size_t pieces; // of 100 bytes, then one close
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"buffered writes, caught at close",
         kMiB,
         Overlap::None,
         30,
         {"written 3000", "failed 0", "close 0", "error " + std::to_string(EFBIG)}},
        {"writes of a whole buffer, caught at the write",
         100,
         Overlap::None,
         30,
         {"written 1000", "failed 1", "close 0", "error " + std::to_string(EFBIG)}},
        // Buffers of 300 go to the second thread; the one across the limit writes
        // what fits, and its failure shows at the next hand-over, three writes on.
        {"buffers written in the background, caught at the next hand-over",
         300,
         Overlap::Background,
         30,
         {"written 1500", "failed 1", "close 0", "error " + std::to_string(EFBIG)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "limited.bin";
        const std::vector<std::string> lines = test::RunInChild({.fileSizeLimit = 1000}, [&](RunLog& log) {
            auto f = BufferedFile::open(path.c_str(), "wb", c.capacity, c.overlap);
            if (!f) {
                log.append("cannot open");
                return;
            }
            const std::string piece(100, 'z');
            std::size_t written = 0;
            for (std::size_t i = 0; i < c.pieces; ++i)
                written += f->write(piece.data(), 1, piece.size());
            log.append("written " + std::to_string(written));
            log.append("failed " + std::to_string(f->failed()));
            log.append("close " + std::to_string(f->close()));
            log.append("error " + std::to_string(f->error()));
        });
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(ReadBytes(path), std::string(1000, 'z'));
    }
}

// Reads and seeks: the end of the file is no failure (and no lasting state: the
// file may grow), everything else the system or the arguments refuse is, and only
// the first failure is kept.
TEST(BufferedFileTest, ReadAndSeekFailuresKeepTheFirstErrno) {
    TempDir dir;
    WriteBytes(dir / "short.bin", "abc");
    WriteBytes(dir / "growing.bin", "abc");
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::string path;
        std::function<void(BufferedFile&)> run;
        int error; // 0: no failure
        std::uint64_t position;
    };
    char bytes[8];
    const std::vector<Case> cases = {
        {"reading past the end", dir / "short.bin",
         [&](BufferedFile& f) {
             EXPECT_EQ(f.read(bytes, 1, sizeof bytes), 3u);
             EXPECT_EQ(f.read(bytes, 1, sizeof bytes), 0u);
         },
         0, 3},
        {"reading at the end again after the file grew", dir / "growing.bin",
         [&](BufferedFile& f) {
             EXPECT_EQ(f.read(bytes, 1, sizeof bytes), 3u);
             std::FILE* other = std::fopen((dir / "growing.bin").c_str(), "ab");
             ASSERT_NE(other, nullptr);
             std::fputs("defgh", other);
             std::fclose(other);
             EXPECT_EQ(f.read(bytes, 1, sizeof bytes), 5u);
             EXPECT_EQ(std::string(bytes, 5), "defgh");
         },
         0, 8},
        {"seeking past the end, then reading", dir / "short.bin",
         [&](BufferedFile& f) {
             EXPECT_TRUE(f.seek(1000, SEEK_SET));
             EXPECT_EQ(f.read(bytes, 1, 1), 0u);
         },
         0, 1000},
        {"seeking before the start", dir / "short.bin",
         [&](BufferedFile& f) {
             EXPECT_EQ(f.read(bytes, 1, 2), 2u);
             EXPECT_FALSE(f.seek(-10, SEEK_CUR));
             EXPECT_FALSE(f.seek(-1, SEEK_SET));
         },
         EINVAL, 2},
        {"unknown origin", dir / "short.bin", [](BufferedFile& f) { EXPECT_FALSE(f.seek(0, 42)); }, EINVAL, 0},
        {"beyond the largest position, then before the start", dir / "short.bin",
         [](BufferedFile& f) {
             EXPECT_TRUE(f.seek(kMax - 1, SEEK_SET));
             EXPECT_FALSE(f.seek(2, SEEK_CUR));
             EXPECT_FALSE(f.seek(-1, SEEK_SET));
         },
         EOVERFLOW, kMax - 1},
#ifdef __linux__
        // A directory opens for reading here, but cannot be read.
        {"reading a directory, then seeking before the start", dir.path().string(),
         [&](BufferedFile& f) {
             EXPECT_EQ(f.read(bytes, 1, 1), 0u);
             EXPECT_FALSE(f.seek(-1, SEEK_SET));
         },
         EISDIR, 0},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = Open(c.path, "rb", kMiB);
        ASSERT_NE(f, nullptr);
        c.run(*f);
        EXPECT_EQ(f->failed(), c.error != 0);
        EXPECT_EQ(f->error(), c.error);
        EXPECT_EQ(f->tell(), c.position);
        f->close();
    }
}

// Read straight on in steps, a file gives exactly its bytes up to its end, whether
// its size is a multiple of the buffer or not, and whether the last step ends at
// the end or runs past it. The end is no lasting state, also not for a buffer read
// ahead there (given time to find the end before the file grows, as a slower caller
// would): bytes appended afterwards are read.
TEST(BufferedFileTest, ReadingStraightOnToTheEndAndOnAfterTheFileGrew) {
    const std::string content = PseudoRandomBytes(100, 13);
    for (const Overlap overlap : kOverlaps) {
        for (const std::size_t size : {1, 15, 16, 17, 32, 45, 48, 100}) {
            for (const std::size_t step : {1, 4, 5, 15}) {
                SCOPED_TRACE(Name(overlap) + ", size " + std::to_string(size) + ", step " + std::to_string(step));
                TempDir dir;
                const std::string path = dir / "growing.bin";
                WriteBytes(path, content.substr(0, size));
                auto f = Open(path, "rb", 16, overlap);
                ASSERT_NE(f, nullptr);
                std::string got;
                std::vector<char> chunk(step);
                for (std::size_t n = step; got.size() < size && n == step;) {
                    n = f->read(chunk.data(), 1, step);
                    got.append(chunk.data(), n);
                }
                EXPECT_TRUE(got == content.substr(0, size));

                if (overlap == Overlap::Background)
                    TakeAWhile();
                std::FILE* other = std::fopen(path.c_str(), "ab");
                ASSERT_NE(other, nullptr);
                std::fputs("defgh", other);
                std::fclose(other);
                char more[8];
                ASSERT_EQ(f->read(more, 1, sizeof more), 5u);
                EXPECT_EQ(std::string(more, 5), "defgh");
                EXPECT_EQ(f->read(more, 1, 1), 0u);
                EXPECT_EQ(f->tell(), size + 5);
                EXPECT_FALSE(f->failed()) << f->error();
                EXPECT_TRUE(f->close());
            }
        }
    }
}

// A read the system fails counts only where the caller reads: bytes 40 to 50 of
// the stream are bad, and reading the first 30 in steps makes the background mode
// read 32 to 48 ahead, which fails. That is forgotten when the caller goes
// elsewhere or closes, and the caller's own failure (EIO, after the good bytes
// before it) when it reads on, just as in the plain mode.
TEST(BufferedFileTest, AFailedReadCountsOnlyWhereTheCallerReads) {
#ifndef __GLIBC__
    GTEST_SKIP() << "needs fopencookie";
#else
    struct Case {
        const char* name;
        std::int64_t then; // where `length` more bytes are read
        std::size_t length;
        std::size_t got;
        int error;
    };
    const Case cases[] = {
        {"reading on into the bad bytes", 30, 10, 10, EIO},
        {"reading elsewhere", 0, 5, 5, 0},
        {"closing", 30, 0, 0, 0},
    };
    for (const Overlap overlap : kOverlaps) {
        for (const Case& c : cases) {
            SCOPED_TRACE(Name(overlap) + ", " + c.name);
            CountingStream stream;
            stream.data = PseudoRandomBytes(200, 17);
            stream.badFrom = 40;
            stream.badTo = 50;
            BufferedFile f(stream.open(), 16, overlap);
            std::vector<char> got(20);
            for (std::size_t at = 0; at < 30; at += 5) {
                ASSERT_EQ(f.read(got.data(), 1, 5), 5u);
                ASSERT_EQ(std::string(got.data(), 5), stream.data.substr(at, 5));
            }
            ASSERT_TRUE(f.seek(c.then, SEEK_SET));
            ASSERT_EQ(f.read(got.data(), 1, c.length), c.got);
            EXPECT_EQ(std::string(got.data(), c.got), stream.data.substr(c.then, c.got));
            f.close();
            EXPECT_EQ(f.failed(), c.error != 0);
            EXPECT_EQ(f.error(), c.error);
        }
    }
#endif
}

// Zeros written ahead of an index that is written whole at the end: the file
// holds exactly what the caller wrote, however far its writes reach.
TEST(BufferedFileTest, ZerosWrittenAheadLeaveExactlyTheCallersBytes) {
    struct Case {
        const char* name;
        std::uint64_t prefillTo;
        std::size_t writeLength; // written from 100, after the header
    };
    const Case cases[] = {
        {"as far as the zeros", 3 * kMiB + 100, 3 * kMiB},
        {"short of the zeros: the rest is cut off", 3 * kMiB + 100, 5000},
        {"beyond the zeros", 2000, 2 * kMiB},
        {"no body at all", kMiB, 0},
        {"zeros asked for short of the file's end: none", 50, 300},
    };
    for (const Overlap overlap : kOverlaps) {
        for (const std::size_t capacity : {std::size_t{64}, kMiB}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(Name(overlap) + ", capacity " + std::to_string(capacity) + ", " + c.name);
                TempDir dir;
                const std::string path = dir / "index";
                const std::string header = PseudoRandomBytes(100, 3);
                WriteBytes(path, header);
                const std::string body = PseudoRandomBytes(c.writeLength, 5);
                auto f = Open(path, "r+b", capacity, overlap);
                ASSERT_NE(f, nullptr);
                std::string read(100, '\0');
                ASSERT_EQ(f->read(read.data(), 1, 100), 100u); // as shapelib reads the header first
                f->prefill(c.prefillTo);
                ASSERT_TRUE(f->seek(100, SEEK_SET));
                if (!body.empty()) {
                    ASSERT_EQ(f->write(body.data(), 1, body.size()), body.size());
                }
                EXPECT_TRUE(f->close());
                EXPECT_FALSE(f->failed()) << f->error();
                EXPECT_TRUE(ReadBytes(path) == header + body) << ReadBytes(path).size() << " bytes";
            }
        }
    }
}

// The zeros are a help, not a part of the file: where they cannot be written, the
// file is as it was and reads on without a failure.
TEST(BufferedFileTest, ZerosThatCannotBeWrittenAreNoFailure) {
    for (const Overlap overlap : kOverlaps) {
        SCOPED_TRACE(Name(overlap));
        TempDir dir;
        const std::string path = dir / "index";
        const std::string data = PseudoRandomBytes(300, 9);
        WriteBytes(path, data);
        auto f = Open(path, "rb", 64, overlap);
        ASSERT_NE(f, nullptr);
        f->prefill(kMiB);
        std::string got(300, '\0');
        ASSERT_TRUE(f->seek(0, SEEK_SET));
        EXPECT_EQ(f->read(got.data(), 1, got.size()), got.size());
        EXPECT_TRUE(got == data);
        EXPECT_TRUE(f->close());
        EXPECT_FALSE(f->failed()) << f->error();
        EXPECT_TRUE(ReadBytes(path) == data);
    }
}

// A read of many megabytes at once, in parts side by side: the same bytes as a
// plain read, the same count at the end of the file, and reading goes on from
// where it ended.
TEST(BufferedFileTest, ALargeReadGivesWhatAPlainReadGives) {
    constexpr std::size_t kFile = 12 * kMiB + 100;
    struct Case {
        const char* name;
        std::size_t from;
        std::size_t length;
    };
    const Case cases[] = {
        {"the whole file", 0, kFile},
        {"from an offset to the end", 100, kFile - 100},
        {"past the end: what there is", 1000, 24 * kMiB},
        {"the end in the second of four parts", 0, 40 * kMiB},
        {"just large enough to be split", 7, 8 * kMiB},
    };
    TempDir dir;
    const std::string path = dir / "large";
    const std::string data = PseudoRandomBytes(kFile, 11);
    WriteBytes(path, data);
    for (const Overlap overlap : kOverlaps) {
        for (const Case& c : cases) {
            SCOPED_TRACE(Name(overlap) + ", " + c.name);
            auto f = Open(path, "rb", 64 * 1024, overlap);
            ASSERT_NE(f, nullptr);
            std::string got(c.length, '\0');
            ASSERT_TRUE(f->seek(static_cast<std::int64_t>(c.from), SEEK_SET));
            const std::size_t want = std::min(c.length, kFile - c.from);
            ASSERT_EQ(f->read(got.data(), 1, c.length), want);
            EXPECT_TRUE(got.compare(0, want, data, c.from, want) == 0);
            EXPECT_EQ(f->tell(), c.from + want);
            // On from where it ended, then elsewhere.
            std::string next(50, '\0');
            const std::size_t rest = std::min<std::size_t>(50, kFile - (c.from + want));
            EXPECT_EQ(f->read(next.data(), 1, 50), rest);
            ASSERT_TRUE(f->seek(5, SEEK_SET));
            ASSERT_EQ(f->read(next.data(), 1, 50), 50u);
            EXPECT_TRUE(next == data.substr(5, 50));
            EXPECT_TRUE(f->close());
            EXPECT_FALSE(f->failed()) << f->error();
        }
    }
}

// A stream that is no file of the system's (here a cookie stream) cannot be read in
// parts side by side: a large read of it reads as a stream, failures included.
TEST(BufferedFileTest, ALargeReadOfAStreamWithoutAFileReadsAsAStream) {
#ifndef __GLIBC__
    GTEST_SKIP() << "needs fopencookie";
#else
    constexpr std::size_t kLength = 9 * kMiB;
    for (const bool bad : {false, true}) {
        SCOPED_TRACE(bad ? "with bad bytes" : "all readable");
        CountingStream stream;
        stream.data = PseudoRandomBytes(kLength + 10, 21);
        if (bad) {
            stream.badFrom = 5 * kMiB;
            stream.badTo = 5 * kMiB + 10;
        }
        BufferedFile f(stream.open(), 64 * 1024, Overlap::Background);
        std::string got(kLength, '\0');
        const std::size_t want = bad ? 5 * kMiB : kLength;
        ASSERT_EQ(f.read(got.data(), 1, kLength), want);
        EXPECT_TRUE(got.compare(0, want, stream.data, 0, want) == 0);
        EXPECT_EQ(f.failed(), bad);
        EXPECT_EQ(f.error(), bad ? EIO : 0);
        f.close();
    }
#endif
}

} // namespace
} // namespace korvel
