// Small sets committed together: each set all or nothing, and the sets of a group
// earlier or new together, however the commit of the group is killed or fails.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "InspectSource.h"
#include "ShapeTypes.h"
#include "commit/FileSteps.h"
#include "commit/WorkingNames.h"

namespace korvel {
namespace {

using namespace korvel::test;
const std::vector<std::string> kTargets{"out1", "out2", "out3"};

// Every file of the folder but the sources'.
Files Snapshot(const TempDir& dir) { return FilesOf(dir, "src"); }
Files SetFiles(const TempDir& dir) { return SetFilesOf(dir, "src"); }

// Converts each source into its target (base names in `dir`) with one group;
// each set's run log.
std::vector<Lines> ConvertGroup(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& sets) {
    const TargetShapeTypeGuard type(SHPT_ARC);
    std::vector<MemoryRunLog> logs(sets.size());
    {
        ConversionGroup group;
        for (std::size_t i = 0; i < sets.size(); ++i)
            ConvertShapeFile(dir / sets[i].first, dir / sets[i].second, logs[i], nullptr, nullptr, &group);
    }
    std::vector<Lines> lines;
    for (const MemoryRunLog& log : logs)
        lines.push_back(log.lines);
    return lines;
}

using Order = std::vector<std::pair<std::string, std::string>>;
// src1..src3 into out1..out3. The first set's journal file is shared by the sets
// whose files have its permission bits: out1, the first here, has an earlier set
// and shares with none; out2 and out3, new sets, share one file when out2 comes
// first.
const Order kInOrder{{"src1", "out1"}, {"src2", "out2"}, {"src3", "out3"}};
const Order kSharing{{"src2", "out2"}, {"src3", "out3"}, {"src1", "out1"}};
std::vector<Lines> ConvertGroup(const TempDir& dir) { return ConvertGroup(dir, kInOrder); }

// The user opens a set, as the window's browse button and --list do (a set that
// is not there is not found, once what a dead run left of it is undone).
void Touch(const TempDir& dir, const std::string& target) {
    MemoryTypeList sourceTypes, targetTypes;
    MemoryRunLog log;
    InspectSource(dir / target, sourceTypes, targetTypes, log);
    EXPECT_EQ(log.lines.empty(), fs::exists(dir / (target + ".shp"))) << target << ": " << Join(log.lines);
}

// Three sources, and an earlier out1 with a coordinate system, a spatial index and
// a file in another letter case: the group creates, replaces and removes files.
class GroupCommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 3; ++i) {
            const std::string source = dir / ("src" + std::to_string(i));
            WriteShapes(source, SHPT_ARCZ, {LineShape(SHPT_ARCZ, i), LineShape(SHPT_ARCZ, i + 10)});
            WriteBytes(source + ".dbf", PseudoRandomBytes(300 + i, i));
            WriteBytes(source + ".cpg", "UTF-8");
        }
        earlier = MakeEarlierSet(dir);
        TempDir fresh;
        for (const std::string& name : dir.list())
            if (name.rfind("src", 0) == 0)
                fs::copy_file(dir / name, fresh / name);
        for (const Lines& lines : ConvertGroup(fresh))
            EXPECT_EQ(lines.back(), "正常終了") << Join(lines);
        newSets = Snapshot(fresh);
        ASSERT_EQ(newSets.size(), 12u) << Describe(newSets);
    }

    static Files MakeEarlierSet(const TempDir& dir) {
        WriteShapes(dir / "out1", SHPT_POINT, {PointShape(SHPT_POINT, 9)});
        WriteBytes(dir / "out1.dbf", "earlier table");
        WriteBytes(dir / "out1.prj", "earlier projection");
        WriteBytes(dir / "out1.qix", "earlier index");
#ifndef _WIN32
        WriteBytes(dir / "out1.PRJ", "earlier upper-case projection");
#endif
        return Snapshot(dir);
    }

    void reset() {
        for (const auto& [name, bytes] : Snapshot(dir))
            fs::remove_all(dir / name);
        MakeEarlierSet(dir);
    }

    std::vector<FileStep> stepsOfOneGroup(const Order& order = kInOrder) {
        std::vector<FileStep> seen;
        {
            FileStepHookGuard hook([&seen](const FileStep& step) {
                seen.push_back(step);
                return std::error_code();
            });
            for (const Lines& lines : ConvertGroup(dir, order))
                EXPECT_EQ(lines.back(), "正常終了") << Join(lines);
        }
        EXPECT_TRUE(Snapshot(dir) == newSets) << Describe(Snapshot(dir));
        reset();
        return seen;
    }

    TempDir dir;
    Files earlier;
    Files newSets;
};

TEST_F(GroupCommitTest, SetsOfAGroupAreWrittenAsEachAloneWouldBe) {
    for (const Order* order : {&kInOrder, &kSharing}) {
        const std::vector<FileStep> steps = stepsOfOneGroup(*order);
        // One record for the group, three folder syncs shared, and a journal file
        // for each set but out3, whose journal is a second name of out2's.
        const auto count = [&steps](FileStepKind kind) {
            return std::count_if(steps.begin(), steps.end(), [kind](const FileStep& s) { return s.kind == kind; });
        };
        const bool sharing = order == &kSharing;
        EXPECT_EQ(count(FileStepKind::WriteJournal), sharing ? 3 : 4);
        EXPECT_EQ(count(FileStepKind::SyncFolder), 3);
        const std::string shared = WorkingNames(dir / "out2").journalFile();
        const std::string secondName = WorkingNames(dir / "out3").journalFile();
        EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                                [&](const FileStep& s) {
                                    return s.kind == FileStepKind::HardLink && s.path == shared && s.to == secondName;
                                }),
                  sharing ? 1 : 0);
    }
    // Each set as a conversion of its own writes it.
    TempDir alone;
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "src" + std::to_string(i);
        for (const char* extension : {".shp", ".shx", ".dbf", ".cpg"})
            fs::copy_file(dir / (name + extension), alone / (name + extension));
        EXPECT_EQ(ConvertAs(SHPT_ARC, alone / name, alone / ("out" + std::to_string(i))).back(), "正常終了");
    }
    EXPECT_TRUE(SetFiles(alone) == newSets) << Describe(SetFiles(alone));
}

#ifndef _WIN32
// A run that died past its commit may have left backups of the earlier files, some
// in another letter case (out1.PRJ's). The group sweeps them before it makes its
// own backups: every set is written, and nothing of the dead run stays.
TEST_F(GroupCommitTest, BackupsADeadRunLeftInAnotherLetterCaseGoBeforeTheGroupMakesItsOwn) {
    const WorkingNames names(dir / "out1");
    WriteBytes(names.backupFile(".PRJ"), "a dead run's backup of out1.PRJ");
    WriteBytes(names.backupFile(".Qix"), "a dead run's backup of out1.Qix");
    WriteBytes(names.backupFile(".prj"), "a dead run's backup of out1.prj");
    for (const Lines& lines : ConvertGroup(dir))
        EXPECT_EQ(lines.back(), "正常終了") << Join(lines);
    EXPECT_TRUE(Snapshot(dir) == newSets) << Describe(Snapshot(dir));
}
#endif

#ifndef _WIN32
bool KilledGroup(const TempDir& dir, std::size_t killAt, const Order& order = kInOrder) {
    std::size_t step = 0;
    return KilledAtFileStep([&] { ConvertGroup(dir, order); },
                            [&step, killAt](const FileStep&) { return step++ == killAt; });
}

// I40 (a group's sets are earlier or new together): killed at any step, the first
// touch of any one set of the group brings every set of it back together, and
// touching each leaves nothing of the run.
TEST_F(GroupCommitTest, KilledAtAnyStepLeavesTheGroupEarlierOrNewTogether) {
    const Files earlierSets = SetFiles(dir), newSetFiles = newSets;
    for (const Order* order : {&kInOrder, &kSharing}) {
        const std::size_t count = stepsOfOneGroup(*order).size();
        ASSERT_GT(count, 20u);
        for (const std::string& touchedFirst : {std::string("out2"), std::string("out3"), std::string("out1")})
            for (std::size_t killAt = 0; killAt < count; ++killAt) {
                SCOPED_TRACE("killed at step " + std::to_string(killAt) + ", " + touchedFirst + " touched first" +
                             (order == &kSharing ? ", journal shared" : ""));
                ASSERT_TRUE(KilledGroup(dir, killAt, *order));
                Touch(dir, touchedFirst);
                const Files sets = SetFiles(dir);
                EXPECT_TRUE(sets == earlierSets || sets == newSetFiles) << Describe(sets);
                for (const std::string& target : kTargets)
                    Touch(dir, target);
                const Files all = Snapshot(dir);
                EXPECT_TRUE(all == earlier || all == newSets) << Describe(all);
                if (HasFailure())
                    return;
                reset();
            }
    }
}

// A later group whose record took the name of an earlier one, committed, whose
// journals were still there: they are finished, never played back by the later
// group's record.
TEST_F(GroupCommitTest, AJournalOfACommittedGroupIsFinishedWhateverRecordHasItsNameNow) {
    const std::vector<FileStep> steps = stepsOfOneGroup();
    const WorkingNames owner(dir / "out1");
    // Killed right after the commit point: the record is gone, the journals stay.
    std::size_t afterCommit = 0;
    while (afterCommit < steps.size() &&
           !(steps[afterCommit].kind == FileStepKind::Remove && steps[afterCommit].path == owner.groupFile()))
        ++afterCommit;
    ASSERT_LT(afterCommit + 2, steps.size());
    ASSERT_TRUE(KilledGroup(dir, afterCommit + 2)); // past the removal and its folder sync
    // Another group into out1, whose record then takes the first one's name, and a
    // new out4, from other sources; killed once its journals are written.
    for (const char* name : {"other1", "other4"}) {
        WriteShapes(dir / name, SHPT_ARCZ, {LineShape(SHPT_ARCZ, 40)});
        WriteBytes(dir / (std::string(name) + ".dbf"), PseudoRandomBytes(100, 40));
    }
    ASSERT_TRUE(KilledAtFileStep(
        [&] {
            ConvertGroup(dir, {{"other1", "out1"}, {"other4", "out4"}});
        },
        [&owner](const FileStep& step) {
            return step.kind == FileStepKind::SyncFile &&
                   step.path == WorkingNames(owner.folder() + "out4").journalFile();
        }));
    ASSERT_TRUE(fs::exists(owner.groupFile()));
    // out3's journal is the first group's: finished, not played back.
    Touch(dir, "out3");
    for (const std::string& target : kTargets)
        Touch(dir, target);
    // The first group's sets, new; the second's never happened.
    for (const auto& [name, bytes] : newSets) {
        if (name.rfind("~korvel-", 0) != 0) {
            EXPECT_EQ(ReadBytes(dir / name), bytes) << name;
        }
    }
    for (const std::string& name : dir.list()) {
        EXPECT_NE(name.rfind("~korvel-", 0), 0u) << name;
        EXPECT_NE(name.rfind("out4", 0), 0u) << name;
    }
}
#endif

// A step of one set that fails fails that set alone; a step the group shares
// fails every set of it, each put back as it was.
TEST_F(GroupCommitTest, AFailingStepFailsItsSetOrTheWholeGroup) {
    const std::string out1Shp = dir / "out1.shp";
    const struct {
        const char* why;
        std::function<bool(const FileStep&)> fails;
        std::vector<bool> written;
    } cases[] = {
        {"out1's geometry file cannot move in",
         [out1Shp](const FileStep& s) { return s.kind == FileStepKind::Replace && s.to == out1Shp; },
         {false, true, true}},
        {"out2's new index cannot be synced",
         [this](const FileStep& s) {
             return s.kind == FileStepKind::SyncFile && s.path == WorkingNames(dir / "out2").newFile(".shx");
         },
         {true, false, true}},
        {"the folder cannot be synced after the moves",
         [syncs = 0](const FileStep& s) mutable { return s.kind == FileStepKind::SyncFolder && ++syncs == 2; },
         {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<Lines> logs;
        {
            FileStepHookGuard hook([&c](const FileStep& step) {
                return c.fails(step) ? std::make_error_code(std::errc::io_error) : std::error_code();
            });
            logs = ConvertGroup(dir);
        }
        for (std::size_t i = 0; i < kTargets.size(); ++i) {
            SCOPED_TRACE(kTargets[i]);
            EXPECT_EQ(logs[i].back() == "正常終了", c.written[i]) << Join(logs[i]);
            for (const auto& [name, bytes] : c.written[i] ? newSets : earlier) {
                if (name.rfind(kTargets[i] + ".", 0) == 0) {
                    EXPECT_EQ(ReadBytes(dir / name), bytes) << name;
                }
            }
            if (!c.written[i] && i == 0) {
                EXPECT_EQ(logs[i].back(), "以前の出力ファイルは元のまま変わっていません");
            }
        }
        for (const std::string& name : dir.list())
            EXPECT_NE(name.rfind("~korvel-", 0), 0u) << name;
        reset();
    }
}

// Where the group's record cannot be made (a name in the way, not Korvel's), the
// sets are committed one after another, and the name is left as it is.
TEST_F(GroupCommitTest, ANameInTheWayOfTheRecordCommitsTheSetsOneByOne) {
    const std::string record = WorkingNames(dir / "out1").groupFile();
    WriteBytes(record, "not a record");
    for (const Lines& lines : ConvertGroup(dir))
        EXPECT_EQ(lines.back(), "正常終了") << Join(lines);
    EXPECT_EQ(ReadBytes(record), "not a record");
    fs::remove(record);
    EXPECT_TRUE(Snapshot(dir) == newSets) << Describe(Snapshot(dir));
}

// A set too large to wait for others commits on its own, and its earlier files are
// freed while the batch goes on: by the batch's end, and not before the commit.
TEST_F(GroupCommitTest, ALargeSetCommitsAloneAndItsEarlierFilesGoByTheBatchsEnd) {
    std::vector<Shape> shapes;
    for (int i = 0; i <= ConversionGroup::kLargestRecordCount; ++i)
        shapes.push_back(LineShape(SHPT_ARCZ, i));
    WriteShapes(dir / "src1", SHPT_ARCZ, shapes);
    const TargetShapeTypeGuard type(SHPT_ARC);
    MemoryRunLog large, small;
    {
        ConversionGroup group;
        ConvertShapeFile(dir / "src1", dir / "out1", large, nullptr, nullptr, &group);
        EXPECT_EQ(large.lines.back(), "正常終了") << Join(large.lines);
        // Committed: the new set is in place, whatever is left to free.
        EXPECT_EQ(ReadShapes(dir / "out1").shapes.size(), shapes.size());
        ConvertShapeFile(dir / "src2", dir / "out2", small, nullptr, nullptr, &group);
    }
    EXPECT_EQ(small.lines.back(), "正常終了") << Join(small.lines);
    for (const std::string& name : dir.list())
        EXPECT_NE(name.rfind("~korvel-", 0), 0u) << name;
    // The earlier set's files that the new one has no counterpart for went with the commit.
    EXPECT_FALSE(fs::exists(dir / "out1.qix"));
}

// A set does not wait for its commit longer than the group allows, even when the
// sets after it never join: the next conversion to start commits it first.
TEST_F(GroupCommitTest, AWaitingSetCommitsOnceItWaitedLongEnough) {
    const TargetShapeTypeGuard type(SHPT_ARC);
    MemoryRunLog waiting, failing;
    ConversionGroup group;
    ConvertShapeFile(dir / "src1", dir / "out1", waiting, nullptr, nullptr, &group);
    EXPECT_NE(waiting.lines.back(), "正常終了") << "committed at once";
    std::this_thread::sleep_for(ConversionGroup::kLongestWait + std::chrono::milliseconds(50));
    ConvertShapeFile(dir / "missing", dir / "out2", failing, nullptr, nullptr, &group);
    EXPECT_EQ(waiting.lines.back(), "正常終了") << Join(waiting.lines);
    EXPECT_TRUE(group.empty());
}

} // namespace
} // namespace korvel
