// What Korvel reads of a set (a conversion's source, the type list) is one
// committed state of it: another run's commit that comes meanwhile is waited for,
// or read around, and a dead run's commit that this user cannot play back makes
// the set refused instead of read half replaced.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "ConversionProgress.h"
#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "InspectSource.h"
#include "ShapeTypes.h"
#include "commit/FileSteps.h"
#include "commit/Journal.h"
#include "commit/WorkingNames.h"

namespace korvel {
namespace {

using namespace korvel::test;

// Calls `at` once, when the conversion reports all its records written: the
// attribute table is copied after that.
struct AtLastRecord : ConversionProgress {
    std::function<void()> at;
    bool advance(int done, int total) override {
        if (done == total && at)
            std::exchange(at, nullptr)();
        return true;
    }
    int intervalMs() const override { return 0; }
};

// Two runs convert at once here, on two threads: each puts back the type the test
// holds (ReadersTest::type), never a type the other run still needs.
Lines Convert(const std::string& from, const std::string& to, ConversionProgress* progress = nullptr) {
    return ConvertAs(SHPT_ARC, from, to, progress);
}

// "set": 4 arcs with table A; "next": 5 arcs with table B, converted into "set"
// by another run while a reader converts "set" to "copy".
class ReadersTest : public ::testing::Test {
protected:
    const TargetShapeTypeGuard type{SHPT_ARC};

    void SetUp() override {
        WriteShapes(dir / "set", SHPT_ARCZ, Lines4());
        WriteBytes(dir / "set.dbf", tableA);
        WriteShapes(dir / "next", SHPT_ARCZ, Lines5());
        WriteBytes(dir / "next.dbf", tableB);
    }
    static std::vector<Shape> Lines4() {
        return {LineShape(SHPT_ARCZ, 1), LineShape(SHPT_ARCZ, 2), LineShape(SHPT_ARCZ, 3), LineShape(SHPT_ARCZ, 4)};
    }
    static std::vector<Shape> Lines5() {
        auto shapes = Lines4();
        shapes.push_back(LineShape(SHPT_ARCZ, 5));
        return shapes;
    }
    // The copy holds the records and the table of one state of "set".
    void expectOneState() {
        const std::size_t records = ReadShapes(dir / "copy").shapes.size();
        const std::string table = ReadBytes(dir / "copy.dbf");
        EXPECT_TRUE((records == 4 && table == tableA) || (records == 5 && table == tableB))
            << records << " records with table "
            << (table == tableA   ? "A"
                : table == tableB ? "B"
                                  : "?");
    }

    TempDir dir;
    const std::string tableA = PseudoRandomBytes(3000, 1);
    const std::string tableB = PseudoRandomBytes(3100, 2);
};

// The other run commits between the reader's records and its copy of the table.
// (On Windows a file another program holds open cannot be replaced: that commit
// keeps the earlier set, and the reader reads that one.)
TEST_F(ReadersTest, ACommitWhileTheSourceIsReadDoesNotMixIt) {
#ifdef _WIN32
    const bool replaced = false;
#else
    const bool replaced = true;
#endif
    AtLastRecord progress;
    progress.at = [&] {
        const Lines committed = Convert(dir / "next", dir / "set");
        if (replaced) {
            EXPECT_EQ(committed.back(), "正常終了");
        }
    };
    EXPECT_EQ(Convert(dir / "set", dir / "copy", &progress).back(), "正常終了");
    EXPECT_FALSE(progress.at);
    EXPECT_EQ(ReadShapes(dir / "set").shapes.size(), replaced ? 5u : 4u);
    expectOneState();
}

// A reader that comes while the other run is committing (half its files moved)
// waits for the commit and reads the new set.
TEST_F(ReadersTest, AReaderWaitsForACommitUnderWay) {
    const auto writer = std::this_thread::get_id();
    std::thread reader;
    Lines read;
    {
        FileStepHookGuard hook([&](const FileStep& step) {
            if (std::this_thread::get_id() == writer && step.kind == FileStepKind::Replace && !reader.joinable() &&
                step.to == dir / "set.dbf") {
                reader = std::thread([&] { read = Convert(dir / "set", dir / "copy"); });
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            return std::error_code();
        });
        EXPECT_EQ(Convert(dir / "next", dir / "set").back(), "正常終了");
        ASSERT_TRUE(reader.joinable());
        reader.join();
    }
    EXPECT_EQ(read.back(), "正常終了") << Join(read);
    EXPECT_EQ(ReadShapes(dir / "copy").shapes.size(), 5u);
    expectOneState();
}

#ifndef _WIN32
// A dead run's commit, half done, in a folder the reader may not write: the set is
// refused with a line saying so, by the type list as by a conversion.
TEST_F(ReadersTest, AHalfReplacedSetInAFolderThatCannotBeWrittenIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a reader without write access needs a second user (setuid in a child, as root)";
    // The dead run had moved its new table in; the earlier one is its backup.
    const WorkingNames names(dir / "set");
    fs::rename(dir / "set.dbf", names.backupFile(".dbf"));
    WriteBytes(dir / "set.dbf", tableB);
    WriteBytes(names.journalFile(), Journal{"set", {{".dbf", Journal::Action::Replace}}, std::nullopt}.encode());
    WriteBytes(names.lockFile(), "");
    fs::permissions(dir.path(), static_cast<fs::perms>(0755));
    TempDir out;
    fs::permissions(out.path(), fs::perms::all);
    const std::string refused =
        "「" + (dir / "set.shp") + "」は置き換えの途中で止まっていて、一部だけが置き換わった状態です。";
    const Lines listed = RunInChild({.unprivileged = true}, [&](RunLog& log) {
        MemoryTypeList sourceTypes, targetTypes;
        InspectSource(dir / "set", sourceTypes, targetTypes, log);
    });
    ASSERT_EQ(listed.size(), 2u) << Join(listed);
    EXPECT_EQ(listed[0], "..cannot open " + (dir / "set"));
    EXPECT_EQ(listed[1].rfind(refused, 0), 0u) << listed[1];
    const Lines converted = RunInChild({.unprivileged = true}, [&](RunLog& log) {
        TargetShapeType = SHPT_ARC;
        ConvertShapeFile(dir / "set", out / "copy", log);
    });
    ASSERT_EQ(converted.size(), 2u) << Join(converted);
    EXPECT_EQ(converted[1].rfind(refused, 0), 0u) << converted[1];
    EXPECT_FALSE(fs::exists(out / "copy.shp"));
    // With write access, the next look puts the earlier set back.
    MemoryTypeList sourceTypes, targetTypes;
    MemoryRunLog log;
    InspectSource(dir / "set", sourceTypes, targetTypes, log);
    EXPECT_TRUE(log.lines.empty()) << Join(log.lines);
    EXPECT_EQ(ReadBytes(dir / "set.dbf"), tableA);
    EXPECT_FALSE(fs::exists(names.journalFile()));
}
#endif

} // namespace
} // namespace korvel
