#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "ShapeTypes.h"
#include "conversion/AttributeCopy.h"

using namespace korvel;
using namespace korvel::test;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

class RecordingProgress : public ConversionProgress {
public:
    std::vector<std::pair<int, int>> calls;
    int cancelAfter = -1; // calls to answer true before cancelling
    int interval = kProgressIntervalMs;

    bool advance(int done, int total) override {
        calls.emplace_back(done, total);
        return cancelAfter < 0 || static_cast<int>(calls.size()) <= cancelAfter;
    }
    int intervalMs() const override { return interval; }
};

// A point source of `count` records with an attribute table of `tableBytes`.
void MakePointSource(const std::string& base, int count, std::size_t tableBytes) {
    std::vector<Shape> shapes;
    for (int i = 0; i < count; ++i)
        shapes.push_back(PointShape(SHPT_POINTZ, i));
    WriteShapes(base, SHPT_POINTZ, shapes);
    WriteBytes(base + ".dbf", PseudoRandomBytes(tableBytes));
}

} // namespace

TEST(ConversionProgressTest, LongConversionReportsProgressAndWritesTheSameFiles) {
    TempDir dir;
    MakePointSource(dir / "src", 60000, 3 * 1024 * 1024);

    const Lines plain = ConvertAs(1, dir / "src", dir / "plain");
    RecordingProgress progress;
    EXPECT_EQ(ConvertAs(1, dir / "src", dir / "reported", &progress), plain);
    for (const char* extension : {".shp", ".shx", ".dbf"})
        EXPECT_EQ(ReadBytes(dir / (std::string("reported") + extension)),
                  ReadBytes(dir / (std::string("plain") + extension)));
    // At least the final call, never beyond the count, never going back.
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.back(), std::make_pair(60000, 60000));
    for (std::size_t i = 1; i < progress.calls.size(); ++i) {
        EXPECT_GE(progress.calls[i].first, progress.calls[i - 1].first);
        EXPECT_EQ(progress.calls[i].second, 60000);
    }
}

TEST(ConversionProgressTest, CancelLeavesNothingAndAnEarlierTargetIntact) {
    TempDir dir;
    WriteShapes(dir / "src", SHPT_ARC, {LineShape(SHPT_ARC, 1), LineShape(SHPT_ARC, 2)});
    WriteBytes(dir / "src.dbf", PseudoRandomBytes(5000));
    WriteBytes(dir / "src.prj", "prj");
    WriteBytes(dir / "out.shp", "earlier");

    // Cancelling at the first question: here that is the one after the last record.
    RecordingProgress progress;
    progress.cancelAfter = 0;
    // The run log says that the earlier target is kept, not that there is none.
    EXPECT_EQ(ConvertAs(3, dir / "src", dir / "out", &progress),
              (Lines{"処理中..2件", "変換を中止しました（以前の出力ファイルは元のまま残っています）"}));
    EXPECT_EQ(dir.list(), (Lines{"out.shp", "src.dbf", "src.prj", "src.shp", "src.shx"}));
    EXPECT_EQ(ReadBytes(dir / "out.shp"), "earlier");
}

// With no pause asked for, the record loop reports every 256 records: a conversion
// that only reports at its end would freeze a progress display.
TEST(ConversionProgressTest, RecordsReportTheirProgressWhileTheyAreConverted) {
    TempDir dir;
    MakePointSource(dir / "src", 3000, 100);
    RecordingProgress progress;
    progress.interval = 0;
    EXPECT_EQ(ConvertAs(1, dir / "src", dir / "out", &progress), (Lines{"処理中..3000件", "正常終了"}));
    std::vector<int> during;
    for (const auto& [done, total] : progress.calls)
        if (done < total)
            during.push_back(done);
    EXPECT_EQ(during, (std::vector<int>{255, 511, 767, 1023, 1279, 1535, 1791, 2047, 2303, 2559, 2815}));
}

// A small attribute table is copied after every record is written: a cancel there must
// still leave nothing behind.
TEST(ConversionProgressTest, CancelDuringTheAttributeCopyLeavesNothing) {
    TempDir dir;
    MakePointSource(dir / "src", 10, 3 * 1024 * 1024);
    RecordingProgress progress;
    progress.interval = 0;
    progress.cancelAfter = 1; // yes when every record is written, no at the first megabyte
    EXPECT_EQ(ConvertAs(1, dir / "src", dir / "out", &progress),
              (Lines{"処理中..10件", "変換を中止しました（出力ファイルは作成していません）"}));
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, int>>{{10, 10}, {10, 10}}));
    EXPECT_EQ(dir.list(), (Lines{"src.dbf", "src.shp", "src.shx"}));
}

// A set that cannot be replaced whole is not replaced at all: the earlier target's
// .shp still goes with its earlier .shx, and the log says so.
TEST(ConversionProgressTest, FailedMoveIntoPlaceLeavesTheEarlierGeometryFile) {
    TempDir dir;
    WriteShapes(dir / "src", SHPT_ARC, {LineShape(SHPT_ARC, 1)});
    WriteBytes(dir / "src.dbf", "table");
    WriteBytes(dir / "out.shp", "earlier shp");
    WriteBytes(dir / "out.shx", "earlier shx");
    // A folder that is not empty cannot be replaced by a file.
    fs::create_directories(dir / "out.dbf/inside");

    EXPECT_EQ(ConvertAs(3, dir / "src", dir / "out"),
              (Lines{"処理中..1件", "..cannot write " + (dir / "out"),
                     "「" + (dir / "out.dbf") + "」はファイルではなくフォルダです。",
                     "以前の出力ファイルは元のまま変わっていません"}));

    EXPECT_EQ(ReadBytes(dir / "out.shp"), "earlier shp");
    EXPECT_EQ(ReadBytes(dir / "out.shx"), "earlier shx");
    EXPECT_EQ(dir.list(), (Lines{"out.dbf", "out.shp", "out.shx", "src.dbf", "src.shp", "src.shx"}));
}

namespace {

// Every entry under a folder with its bytes ("<folder>" for a folder).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        entries[name] = entry.is_regular_file() ? ReadBytes(entry.path().string()) : std::string("<folder>");
    }
    return entries;
}

// Answers its first question only once some file of `folder` holds `bytes` (the
// sidecar copied last), then says stop.
class StopOnceCopied : public ConversionProgress {
public:
    StopOnceCopied(fs::path folder, std::string bytes) : folder_(std::move(folder)), bytes_(std::move(bytes)) {}
    bool advance(int, int) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!found() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
    }
    int intervalMs() const override { return 0; }

private:
    bool found() const {
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.is_regular_file() && entry.file_size() == bytes_.size() &&
                ReadBytes(entry.path().string()) == bytes_)
                return true;
        return false;
    }
    fs::path folder_;
    std::string bytes_;
};

} // namespace

// Whatever stops a conversion after its sidecars were written under their
// temporary names, the target folder then holds exactly what it held before.
TEST(ConversionProgressTest, FailedOrCancelledRunLeavesTheTargetFolderAsItWas) {
#ifdef _WIN32
    GTEST_SKIP() << "cases run in a child process as another user (fork, setuid): POSIX only";
#endif
    struct Case {
        const char* name;
        std::size_t tableBytes;
        std::function<void(const TempDir&)> arrange;
        bool unprivileged;
        bool cancel;
        Lines expected;
    };
    // (t/out.shp is there before every case.)
    const std::string cancelled = "変換を中止しました（以前の出力ファイルは元のまま残っています）";
    const Case cases[] = {
        {"a sidecar that cannot be read",
         5000,
         [](const TempDir& dir) {
             fs::permissions(dir / "src.cpg", fs::perms::none);
             fs::permissions(dir.path(), fs::perms::all);
             fs::permissions(dir / "t", fs::perms::all);
         },
         true,
         false,
         {"処理中..3000件", "exception: " + std::to_string(EACCES)}},
        // A folder that is not empty cannot be replaced by a file: the commit fails
        // after the sidecars were written (its lines are the commit's business).
        {"the move into place fails",
         5000,
         [](const TempDir& dir) { fs::create_directories(dir.path() / "t/out.dbf/inside"); },
         false,
         false,
         {}},
        {"cancelled once the sidecars were copied beside the records",
         AttributeCopy::kAlongsideFrom + 100,
         [](const TempDir&) {},
         false,
         true,
         {"処理中..3000件", cancelled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MakePointSource(dir / "src", 3000, c.tableBytes);
        WriteBytes(dir / "src.prj", "the projection");
        WriteBytes(dir / "src.cpg", "the code page");
        fs::create_directory(dir.path() / "t");
        WriteBytes(dir / "t/out.shp", "earlier shp");
        WriteBytes(dir / "t/out.prj", "earlier prj");
        WriteBytes(dir / "t/notes.txt", "not ours");
        c.arrange(dir);
        const auto before = Snapshot(dir.path() / "t");

        Lines lines;
        if (c.cancel) {
            StopOnceCopied progress(dir.path() / "t", "the code page");
            lines = ConvertAs(SHPT_POINT, dir / "src", dir / "t/out", &progress);
        } else {
            lines = RunInChild({.unprivileged = c.unprivileged}, [&](RunLog& log) {
                TargetShapeType = SHPT_POINT;
                ConvertShapeFile(dir / "src", dir / "t/out", log);
            });
        }
        if (c.expected.empty()) {
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.back(), "正常終了");
        } else {
            EXPECT_EQ(lines, c.expected);
        }
        EXPECT_EQ(Snapshot(dir.path() / "t"), before);
    }
}
