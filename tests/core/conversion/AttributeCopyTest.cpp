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

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "ShapeTypes.h"
#include "commit/SetTransaction.h"
#include "conversion/AttributeCopy.h"
#include "shapefile/ShapeSet.h"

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
    return ConvertAs(SHPT_POINT, dir / "src", dir / "out", progress);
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
        SetTransaction files(ShapeSet::Target(dir / "out"));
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
// next megabyte. The table is a sparse file of a gigabyte, which takes far longer
// to copy than the millisecond before the first question.
TEST(AttributeCopyTest, CancelWhileWaitingForTheTableStopsItsCopy) {
    TempDir dir;
    constexpr std::uintmax_t kTable = std::uintmax_t{1} << 30;
    WriteBytes(dir / "src.dbf", "");
    fs::resize_file(dir / "src.dbf", kTable);
    const ShapeSet source = ShapeSet::Source(dir / "src");
    CountingProgress progress(0);
    std::uintmax_t copied = 0;
    {
        SetTransaction files(ShapeSet::Target(dir / "out"));
        AttributeCopy copy(source, files, AttributeCopy::When::Alongside);
        ProgressClock clock(&progress);
        EXPECT_FALSE(copy.finish(clock, 10));
        copied = fs::file_size(files.temporaryFile(".dbf"));
    }
    EXPECT_EQ(progress.calls, 1);
    EXPECT_LT(copied, kTable / 4); // the copy stopped
    EXPECT_EQ(dir.list(), Lines{"src.dbf"});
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
        {"neither fits", 300000, {"処理中..300000件", "..cannot write ", "上限を超えるため"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MakeSource(dir / "src", c.records, kLargeTable);
        Lines expected = c.lines;
        Lines lines = RunInChild({.fileSizeLimit = 4 << 20}, [&](RunLog& log) {
            TargetShapeType = SHPT_POINT;
            ConvertShapeFile(dir / "src", dir / "out", log);
        });
        if (expected.size() == 3) {
            // The reason line names the geometry file or its index, whichever failed first.
            expected[1] += dir / "out";
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_NE(lines[2].find(expected[2]), std::string::npos) << lines[2];
            lines[2] = expected[2];
        }
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(dir.list(), (Lines{"src.dbf", "src.shp", "src.shx"}));
    }
}
