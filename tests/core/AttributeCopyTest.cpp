// The attribute table copied beside the records: the same bytes as a copy at the
// end, a stop that reaches the copy wherever it is, and the records' own failure
// told before the table's.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <atomic>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AttributeCopy.h"
#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "ShapeSet.h"
#include "ShapeTypes.h"
#include "TemporaryTarget.h"

using namespace korvel;
using namespace korvel::test;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const std::string kCancelled = "変換を中止しました（出力ファイルは作成していません）";
constexpr std::size_t kLargeTable = AttributeCopy::kAlongsideFrom + 12345;

// A point source of `count` records and an attribute table of `tableBytes`.
void MakeSource(const std::string& base, int count, std::size_t tableBytes) {
    std::vector<Shape> shapes;
    for (int i = 0; i < count; ++i)
        shapes.push_back(PointShape(SHPT_POINTZ, i));
    WriteShapes(base, SHPT_POINTZ, shapes);
    WriteBytes(base + ".dbf", PseudoRandomBytes(tableBytes, 7));
}

// Answers yes `yes` times, then no; counts the questions for other threads.
class CountingProgress : public ConversionProgress {
public:
    explicit CountingProgress(int yes) : yes_(yes) {}
    bool advance(int, int) override { return ++calls <= yes_; }
    int intervalMs() const override { return 0; }
    std::atomic<int> calls{0};

private:
    int yes_;
};

Lines Convert(const TempDir& dir, ConversionProgress* progress) {
    TargetShapeType = SHPT_POINT;
    MemoryRunLog log;
    ConvertShapeFile(dir / "src", dir / "out", log, progress);
    TargetShapeType = 0;
    return log.lines;
}

} // namespace

// Which tables go to a thread of their own: large regular files only. A pipe there
// could hold a failed conversion until somebody writes to it.
TEST(AttributeCopyTest, OnlyALargeRegularTableIsCopiedAlongside) {
    struct Case {
        const char* name;
        std::size_t bytes; // table size; 0 with `fifo`
        bool fifo;
        AttributeCopy::When when;
        bool alongside;
    };
    const Case cases[] = {
        {"small table", 100, false, AttributeCopy::When::BySize, false},
        {"just below the size", AttributeCopy::kAlongsideFrom - 1, false, AttributeCopy::When::BySize, false},
        {"at the size", AttributeCopy::kAlongsideFrom, false, AttributeCopy::When::BySize, true},
        {"large table held back", kLargeTable, false, AttributeCopy::When::AtFinish, false},
        {"small table sent alongside", 100, false, AttributeCopy::When::Alongside, true},
        {"a pipe", 0, true, AttributeCopy::When::BySize, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir / "src.prj", "projection");
        if (c.fifo && !kHaveFifos)
            continue;
        if (c.fifo)
            ASSERT_TRUE(MakeFifo(dir / "src.dbf"));
        else
            WriteBytes(dir / "src.dbf", PseudoRandomBytes(c.bytes, 3));
        const ShapeSet source = ShapeSet::Source(dir / "src");
        TemporaryTarget files(ShapeSet::Target(dir / "out"));
        AttributeCopy copy(source, files, c.when);
        EXPECT_EQ(copy.alongside(), c.alongside);
        if (c.fifo) {
            // Nobody writes to it. Should the copy have started all the same, an
            // empty write end lets it finish instead of holding the test.
#ifndef _WIN32
            if (copy.alongside())
                close(open((dir / "src.dbf").c_str(), O_WRONLY));
#endif
            continue;
        }
        ProgressClock clock(nullptr);
        ASSERT_TRUE(copy.finish(clock, 0));
        EXPECT_TRUE(ReadBytes(files.temporaryFile(".dbf")) == ReadBytes(dir / "src.dbf"));
        EXPECT_EQ(ReadBytes(files.temporaryFile(".prj")), "projection");
    }
}

// A large table with a sidecar, with and without progress reports: every file
// as the source has it, and the same run log.
TEST(AttributeCopyTest, LargeTableComesThroughByteForByte) {
    TempDir dir;
    MakeSource(dir / "src", 1000, kLargeTable);
    WriteBytes(dir / "src.cpg", "UTF-8");
    for (bool reporting : {false, true}) {
        SCOPED_TRACE(reporting);
        CountingProgress progress(1 << 30);
        EXPECT_EQ(Convert(dir, reporting ? &progress : nullptr), (Lines{"処理中..1000件", "正常終了"}));
        EXPECT_TRUE(ReadBytes(dir / "out.dbf") == ReadBytes(dir / "src.dbf"));
        EXPECT_EQ(ReadBytes(dir / "out.cpg"), "UTF-8");
        EXPECT_EQ(ReadShapes(dir / "out").shapes.size(), 1000u);
        for (const char* name : {"out.shp", "out.shx", "out.dbf", "out.cpg"})
            fs::remove(dir / name);
    }
}

// Cancelled during the records while the table is being copied: the copy stops
// and nothing of the target stays.
TEST(AttributeCopyTest, CancelDuringTheRecordsStopsTheTableCopy) {
    TempDir dir;
    MakeSource(dir / "src", 3000, kLargeTable);
    WriteBytes(dir / "src.prj", "projection");
    CountingProgress progress(0); // no at the first question, at record 255
    EXPECT_EQ(Convert(dir, &progress), (Lines{"処理中..3000件", kCancelled}));
    EXPECT_EQ(dir.list(), (Lines{"src.dbf", "src.prj", "src.shp", "src.shx"}));
}

// Cancelled while the conversion waits for the table: the copy hears it at its
// next megabyte. The table is a pipe fed only once the cancel was answered, so
// the copy is certainly still running then.
TEST(AttributeCopyTest, CancelWhileWaitingForTheTableStopsItsCopy) {
#ifdef _WIN32
    GTEST_SKIP() << "feeds the table through a FIFO: POSIX only";
#else
    std::signal(SIGPIPE, SIG_IGN); // the pipe's reader goes away mid-write
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "src.dbf").c_str(), 0600), 0);
    const ShapeSet source = ShapeSet::Source(dir / "src");
    std::size_t fed = 0;
    constexpr std::size_t kOffered = std::size_t{16} << 20;
    CountingProgress progress(0);
    {
        TemporaryTarget files(ShapeSet::Target(dir / "out"));
        AttributeCopy copy(source, files, AttributeCopy::When::Alongside);
        std::thread feeder([&] {
            while (progress.calls == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int fd = open((dir / "src.dbf").c_str(), O_WRONLY);
            if (fd < 0)
                return;
            const std::string block(65536, 't');
            while (fed < kOffered) {
                const ssize_t n = write(fd, block.data(), block.size());
                if (n <= 0)
                    break;
                fed += static_cast<std::size_t>(n);
            }
            close(fd);
        });
        ProgressClock clock(&progress);
        EXPECT_FALSE(copy.finish(clock, 10));
        feeder.join();
    }
    EXPECT_EQ(progress.calls, 1);
    EXPECT_LT(fed, kOffered); // the copy stopped reading
    EXPECT_EQ(dir.list(), Lines{"src.dbf"});
#endif
}

// Under a file size limit: a table that fails beside records that fit is the
// conversion's error (a system error); when the
// records fail too, theirs is told, as when the table was copied after them.
TEST(AttributeCopyTest, FailuresBesideTheRecordsAreToldInTheirOrder) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a child process under a file size limit (fork, setrlimit): POSIX only";
#endif
    struct Case {
        const char* name;
        int records;
        Lines lines;
    };
    const Case cases[] = {
        {"records fit, table does not", 10, {"処理中..10件", "exception: " + std::to_string(EFBIG)}},
        {"neither fits", 300000, {"処理中..300000件", "..cannot write "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MakeSource(dir / "src", c.records, kLargeTable);
        Lines expected = c.lines;
        if (expected.back() == "..cannot write ")
            expected.back() += dir / "out";
        EXPECT_EQ(RunInChild({.fileSizeLimit = 4 << 20}, [&](RunLog& log) {
                      TargetShapeType = SHPT_POINT;
                      ConvertShapeFile(dir / "src", dir / "out", log);
                  }),
                  expected);
        EXPECT_EQ(dir.list(), (Lines{"src.dbf", "src.shp", "src.shx"}));
    }
}
