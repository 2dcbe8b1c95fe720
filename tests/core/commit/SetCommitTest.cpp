// The target set is replaced all or nothing: killed or failing at any file
// operation of the commit, a run leaves (by the time the set is next touched)
// the earlier set or the new one, whole, and nothing of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "InspectSource.h"
#include "ShapeTypes.h"
#include "batch/BatchPlan.h"
#include "commit/FileSteps.h"
#include "commit/Journal.h"
#include "commit/WorkingNames.h"
#include "os/FileSystem.h"
#include "shapefile/SetExtensions.h"

namespace korvel {
namespace {

using namespace korvel::test;
// Every file of the folder but the source's.
Files Snapshot(const TempDir& dir) { return FilesOf(dir, "src."); }

// The same without the working files of a run.
Files SetFiles(const TempDir& dir) { return SetFilesOf(dir, "src."); }

// The hook stays set only for the test that set it.
Lines Convert(const TempDir& dir) { return ConvertAs(SHPT_ARC, dir / "src", dir / "out"); }

// A source with a code page but no coordinate system, and an earlier target with
// a coordinate system, a spatial index and files in other letter cases: the
// commit creates, replaces and removes files.
class SetCommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteShapes(dir / "src", SHPT_ARCZ, {LineShape(SHPT_ARCZ, 1), LineShape(SHPT_ARCZ, 2)});
        WriteBytes(dir / "src.dbf", PseudoRandomBytes(5000, 7));
        WriteBytes(dir / "src.cpg", "UTF-8");
        earlier = MakeEarlierSet(dir);

        // The new set, as a conversion into an empty place writes it.
        TempDir fresh;
        for (const char* name : {"src.shp", "src.shx", "src.dbf", "src.cpg"})
            fs::copy_file(dir / name, fresh / name);
        EXPECT_EQ(Convert(fresh).back(), "正常終了");
        newSet = Snapshot(fresh);
        ASSERT_EQ(newSet.size(), 4u) << Describe(newSet);
    }

    static Files MakeEarlierSet(const TempDir& dir) {
        WriteShapes(dir / "out", SHPT_POINT, {PointShape(SHPT_POINT, 9)});
        WriteBytes(dir / "out.dbf", "earlier table");
        WriteBytes(dir / "out.prj", "earlier projection");
        WriteBytes(dir / "out.qix", "earlier index");
#ifndef _WIN32
        // Where the folder tells letter cases apart, files an old tool wrote in
        // another case are the earlier set's too: replaced and restored with it.
        WriteBytes(dir / "out.SHX", "earlier upper-case index");
        WriteBytes(dir / "out.PRJ", "earlier upper-case projection");
        WriteBytes(dir / "out.Sbn", "earlier mixed-case index");
#endif
        return Snapshot(dir);
    }

    // The file operations of a conversion that goes through.
    std::vector<FileStep> stepsOfOneRun() {
        std::vector<FileStep> seen;
        {
            FileStepHookGuard hook([&seen](const FileStep& step) {
                seen.push_back(step);
                return std::error_code();
            });
            EXPECT_EQ(Convert(dir).back(), "正常終了");
        }
        EXPECT_TRUE(Snapshot(dir) == newSet) << Describe(Snapshot(dir));
        for (const auto& [name, bytes] : earlier)
            fs::remove(dir / name);
        for (const auto& [name, bytes] : newSet)
            fs::remove(dir / name);
        MakeEarlierSet(dir);
        return seen;
    }

    void expectWhole(const std::string& when) {
        const Files now = Snapshot(dir);
        EXPECT_TRUE(now == earlier || now == newSet) << when << ": " << Describe(now);
    }

    TempDir dir;
    Files earlier;
    Files newSet;
};

#ifndef _WIN32
// A conversion in a child process, killed before the first file step that `stop`
// picks, where the file system has hard links or (with `hardLinks` false) where it
// has none; false when it was not killed.
bool KilledConversion(const TempDir& dir, const std::function<bool(const FileStep&)>& stop, bool hardLinks = true) {
    return KilledAtFileStep([&dir] { Convert(dir); }, stop, hardLinks);
}

// The same, killed at file step `killAt`.
bool KilledConversion(const TempDir& dir, std::size_t killAt) {
    std::size_t step = 0;
    return KilledConversion(dir, [&step, killAt](const FileStep&) { return step++ == killAt; });
}

// Picks the file step of `kind` about `path`.
std::function<bool(const FileStep&)> StepOn(FileStepKind kind, const std::string& path) {
    return [kind, path](const FileStep& step) { return step.kind == kind && step.path == path; };
}

TEST_F(SetCommitTest, KilledAtAnyStepLeavesOneWholeSetOnceTouched) {
    const std::size_t count = stepsOfOneRun().size();
    ASSERT_GT(count, 15u);
    for (std::size_t killAt = 0; killAt < count; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        ASSERT_TRUE(KilledConversion(dir, killAt));

        // The user opens the set, as the window's browse button and --list do.
        MemoryTypeList sourceTypes, targetTypes;
        MemoryRunLog log;
        InspectSource(dir / "out", sourceTypes, targetTypes, log);
        // Before the journal is gone the earlier set comes back; after, the new one stays.
        expectWhole("after opening it");
        EXPECT_EQ(log.lines, Lines{});
        if (HasFailure())
            return;
        for (const auto& [name, bytes] : Snapshot(dir))
            fs::remove(dir / name);
        MakeEarlierSet(dir);
    }
}

TEST_F(SetCommitTest, ConvertingIntoASetADeadRunLeftFinishesTheSetFirst) {
    const std::size_t count = stepsOfOneRun().size();
    for (std::size_t killAt : {std::size_t{6}, count / 2, count - 1}) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        ASSERT_TRUE(KilledConversion(dir, killAt));
        EXPECT_EQ(Convert(dir).back(), "正常終了");
        EXPECT_TRUE(Snapshot(dir) == newSet) << Describe(Snapshot(dir));
        for (const auto& [name, bytes] : newSet)
            fs::remove(dir / name);
        MakeEarlierSet(dir);
    }
}

// Two letter cases of a name share one lock and one journal. A journal written
// for "out" and found by a run into "OUT" is played back on "out": where the file
// system tells case apart that is the set it is about, and where it does not, the
// same set.
TEST_F(SetCommitTest, ADeadRunIntoAnotherLetterCaseIsRecoveredOnItsOwnName) {
    const std::size_t count = stepsOfOneRun().size();
    ASSERT_TRUE(KilledConversion(dir, count / 2));
    ASSERT_TRUE(fs::exists(WorkingNames(dir / "OUT").journalFile()));
    const Lines lines = ConvertAs(SHPT_ARC, dir / "src", dir / "OUT");
    EXPECT_EQ(lines.back(), "正常終了") << Join(lines);
    Files inUpperCase;
    for (const auto& [name, bytes] : newSet)
        inUpperCase["OUT" + name.substr(3)] = bytes;
    Files rolledBack = earlier;
    rolledBack.insert(inUpperCase.begin(), inUpperCase.end());
    inUpperCase.insert(newSet.begin(), newSet.end()); // rolled forward: "out" is the new set too
    const Files now = Snapshot(dir);
    EXPECT_TRUE(now == rolledBack || now == inUpperCase) << Describe(now);
}

// Korvel 0.1 named the working files on Linux after the set's name as spelled. A
// run of it that died is played back all the same.
TEST_F(SetCommitTest, ADeadRunOfTheFirstVersionIsStillRecovered) {
    std::vector<std::size_t> moves;
    const std::vector<FileStep> steps = stepsOfOneRun();
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].kind == FileStepKind::Replace)
            moves.push_back(i);
    ASSERT_GE(moves.size(), 2u);
    const WorkingNames names(dir / "out");
    const auto spelled = names.spelledNames();
    ASSERT_TRUE(spelled);
    // Before its first move (nothing to undo yet) and before its last.
    for (std::size_t killAt : {moves.front(), moves.back()}) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        ASSERT_TRUE(KilledConversion(dir, killAt));
        // As that version named them.
        std::vector<std::string> now = names.leftovers(), then = spelled->leftovers();
        now.push_back(names.lockFile());
        then.push_back(spelled->lockFile());
        for (std::size_t i = 0; i < now.size(); ++i)
            if (fs::exists(now[i]))
                fs::rename(now[i], then[i]);
        ASSERT_TRUE(fs::exists(spelled->journalFile()));
        MemoryTypeList sourceTypes, targetTypes;
        MemoryRunLog log;
        InspectSource(dir / "out", sourceTypes, targetTypes, log);
        expectWhole("after the recovery");
        for (const auto& [name, bytes] : Snapshot(dir))
            fs::remove(dir / name);
        MakeEarlierSet(dir);
    }
}

// I28: a journal of names only, as Korvel 0.2 wrote it, is still played back
// from which names are taken, wherever its run died. (That version left an
// earlier file in another letter case alone, so the earlier set has none here.)
TEST_F(SetCommitTest, AJournalOfNamesOnlyIsStillPlayedBack) {
    const WorkingNames names(dir / "out");
    const auto lowerCaseOnly = [this] {
        for (const std::string& name : dir.list())
            if (name.rfind("out.", 0) == 0 && name.substr(3) != LowerCaseExtension(name.substr(3)))
                fs::remove(dir / name);
        earlier = Snapshot(dir);
    };
    const std::size_t count = stepsOfOneRun().size();
    lowerCaseOnly();
    std::size_t played = 0;
    for (std::size_t killAt = 0; killAt < count; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        // Without the other-case files the run has fewer steps: past its last, done.
        if (!KilledConversion(dir, killAt))
            break;
        if (const auto journal =
                Journal::Decode(fs::exists(names.journalFile()) ? ReadBytes(names.journalFile()) : "")) {
            Journal namesOnly = *journal;
            for (Journal::Entry& entry : namesOnly.entries)
                entry.earlier = entry.fresh = std::nullopt;
            ASSERT_EQ(namesOnly.encode().rfind("korvel journal 1\n", 0), 0u);
            WriteBytes(names.journalFile(), namesOnly.encode());
            ++played;
        }
        MemoryTypeList sourceTypes, targetTypes;
        MemoryRunLog log;
        InspectSource(dir / "out", sourceTypes, targetTypes, log);
        EXPECT_EQ(log.lines, Lines{});
        expectWhole("after the playback");
        if (HasFailure())
            return;
        for (const auto& [name, bytes] : Snapshot(dir))
            fs::remove(dir / name);
        MakeEarlierSet(dir);
        lowerCaseOnly();
    }
    EXPECT_GT(played, 5u);
}
#endif

TEST_F(SetCommitTest, FailingAtAnyStepTheRunItselfRestoresTheEarlierSet) {
    const std::vector<FileStep> steps = stepsOfOneRun();
    for (std::size_t failAt = 0; failAt < steps.size(); ++failAt) {
        const FileStep& failing = steps[failAt];
        SCOPED_TRACE("failing step " + std::to_string(failAt) + ": " + failing.path + " " + failing.to);
        Lines lines;
        {
            std::size_t step = 0;
            FileStepHookGuard hook([&step, failAt](const FileStep&) {
                return step++ == failAt ? std::make_error_code(std::errc::io_error) : std::error_code();
            });
            lines = Convert(dir);
        }
        const Files now = Snapshot(dir);
        const bool backupRemoval =
            failing.kind == FileStepKind::Remove && failing.path.find("-old.") != std::string::npos;
        if (now == earlier) {
            ASSERT_GE(lines.size(), 3u);
            EXPECT_EQ(lines[lines.size() - 3], "..cannot write " + (dir / "out"));
            EXPECT_EQ(lines.back(), "以前の出力ファイルは元のまま変わっていません");
        } else if (failing.kind == FileStepKind::HardLink) {
            // Where an earlier file cannot get a second name, it is moved aside instead.
            EXPECT_TRUE(now == newSet) << Describe(now);
            EXPECT_EQ(lines.back(), "正常終了");
        } else if (backupRemoval) {
            // Past the commit: the new set stands, and the backup left behind is
            // swept by the next run into the set.
            EXPECT_EQ(lines.back(), "正常終了");
            EXPECT_EQ(Convert(dir).back(), "正常終了");
            EXPECT_TRUE(Snapshot(dir) == newSet) << Describe(Snapshot(dir));
        } else {
            EXPECT_TRUE(now == newSet) << Describe(now);
            // Only the last sync comes after the commit: the set is new, but not known to be on disk.
            EXPECT_EQ(lines.back(), "出力ファイルは置き換えましたが、ディスクへの書き込みを確認できませんでした");
        }
        if (HasFailure())
            return;
        for (const auto& [name, bytes] : Snapshot(dir))
            fs::remove(dir / name);
        MakeEarlierSet(dir);
    }
}

// Each new file reaches the disk before its name replaces the earlier one, the
// journal before any earlier file is touched, and the folder after the moves and
// again after the journal is gone.
TEST_F(SetCommitTest, SyncsComeBeforeTheMovesThatNeedThem) {
    const std::vector<FileStep> steps = stepsOfOneRun();
    auto index = [&](FileStepKind kind, const std::string& path, std::size_t from = 0) {
        for (std::size_t i = from; i < steps.size(); ++i)
            if (steps[i].kind == kind && (path.empty() || steps[i].path == path))
                return i;
        return steps.size();
    };
    const WorkingNames names(dir / "out");
    const std::size_t journal = index(FileStepKind::WriteJournal, names.journalFile());
    ASSERT_LT(journal, steps.size());
    for (const char* extension : {".shp", ".shx", ".dbf", ".cpg"}) {
        SCOPED_TRACE(extension);
        const std::size_t synced = index(FileStepKind::SyncFile, names.newFile(extension));
        const std::size_t moved = index(FileStepKind::Replace, names.newFile(extension));
        EXPECT_LT(synced, journal);
        ASSERT_LT(moved, steps.size());
        EXPECT_EQ(steps[moved].to, dir / ("out" + std::string(extension)));
    }
    std::size_t firstMove = steps.size(), lastMove = 0;
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (steps[i].kind == FileStepKind::HardLink || steps[i].kind == FileStepKind::Replace ||
            (steps[i].kind == FileStepKind::Remove && steps[i].path.find("~korvel-") == std::string::npos)) {
            firstMove = std::min(firstMove, i);
            lastMove = i;
        }
    EXPECT_LT(index(FileStepKind::SyncFolder, "", journal), firstMove);
    const std::size_t dropJournal = index(FileStepKind::Remove, names.journalFile());
    const std::size_t syncAfterMoves = index(FileStepKind::SyncFolder, "", lastMove);
    EXPECT_LT(syncAfterMoves, dropJournal);
    EXPECT_LT(index(FileStepKind::SyncFolder, "", dropJournal), steps.size());
}

#ifndef _WIN32
// A run into a set that another run is writing is refused and says so; the set
// is wholly the other run's.
TEST_F(SetCommitTest, SecondRunIntoALockedSetIsRefused) {
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool first = true;
        SetFileStepHook([&](const FileStep&) {
            if (first) { // at its first step, the child holds the lock: wait there
                first = false;
                char c = 1;
                if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1)
                    _exit(3);
            }
            return std::error_code();
        });
        _exit(Convert(dir).back() == "正常終了" ? 0 : 4);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);

    WriteShapes(dir / "src", SHPT_ARC, {LineShape(SHPT_ARC, 5)}); // another source
    const Lines lines = Convert(dir);
    EXPECT_EQ(lines,
              (Lines{"..cannot create " + (dir / "out"),
                     "ほかの Korvel の変換がこの出力ファイルに書き込み中です。終わってからもう一度実行してください"}));
    EXPECT_TRUE(SetFiles(dir) == earlier) << Describe(SetFiles(dir));

    ASSERT_EQ(write(go[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Snapshot(dir) == newSet) << Describe(Snapshot(dir));
}

TEST_F(SetCommitTest, NewFilesKeepTheEarlierFilesPermissions) {
    fs::permissions(dir / "out.shp", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir / "out.dbf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const mode_t mask = umask(022);
    EXPECT_EQ(Convert(dir).back(), "正常終了");
    umask(mask);
    EXPECT_EQ(fs::status(dir / "out.shp").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir / "out.dbf").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A file the earlier set did not have is made as any new file is.
    EXPECT_EQ(fs::status(dir / "out.cpg").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// The working names are of fixed length: a target name as long as the system
// allows still converts.
TEST_F(SetCommitTest, LongestTargetNameConverts) {
    const long limit = pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 8);
    const std::string name(static_cast<std::size_t>(limit) - 4, 'n'); // + ".shp"
    EXPECT_EQ(ConvertAs(SHPT_ARC, dir / "src", dir / name).back(), "正常終了");
    EXPECT_EQ(ReadBytes(dir / (name + ".dbf")), ReadBytes(dir / "src.dbf"));
}
#endif // fork, permission bits and name limits are POSIX's

#ifndef _WIN32
Lines Open(const TempDir& dir) {
    MemoryTypeList sourceTypes, targetTypes;
    MemoryRunLog log;
    InspectSource(dir / "out", sourceTypes, targetTypes, log);
    return log.lines;
}

// The folder but for a dead run's lock file, which any touch of the set removes.
Files WithoutLock(const TempDir& dir) {
    Files files = Snapshot(dir);
    std::erase_if(files, [](const auto& file) { return file.first.ends_with(".lock"); });
    return files;
}

void RemoveBackups(const TempDir& dir) {
    for (const std::string& name : dir.list())
        if (name.rfind("~korvel-", 0) == 0 && name.find("-old.") != std::string::npos)
            fs::remove(dir / name);
}

// A rollback that cannot put an earlier file back keeps that file under its backup
// name, and the journal with it; the next touch of the set puts it back. The moves
// fail from the n-th on, as on a disk that fails half way.
TEST_F(SetCommitTest, RollbackThatCannotPutAFileBackKeepsItForTheNextTouch) {
    struct Case {
        bool hardLinks;
        int failFrom; // the first move (1: the first) that fails
        bool leavesJournal;
    };
    for (const Case& c : {Case{false, 3, true}, Case{false, 4, true}, Case{true, 2, false}, Case{true, 3, true},
                          Case{false, 2, false}}) {
        SCOPED_TRACE("hard links " + std::to_string(c.hardLinks) + ", moves failing from " +
                     std::to_string(c.failFrom));
        Lines lines;
        {
            int moves = 0;
            FileStepHookGuard hook([&](const FileStep& step) {
                if (!c.hardLinks && step.kind == FileStepKind::HardLink)
                    return std::make_error_code(std::errc::operation_not_permitted);
                if (step.kind == FileStepKind::Replace && ++moves >= c.failFrom)
                    return std::make_error_code(std::errc::io_error);
                return std::error_code();
            });
            lines = Convert(dir);
        }
        const Files left = Snapshot(dir);
        // Not one earlier file is lost: each is under its final or its backup name.
        for (const auto& [name, bytes] : earlier)
            EXPECT_TRUE(std::any_of(left.begin(), left.end(),
                                    [&bytes = bytes](const auto& file) { return file.second == bytes; }))
                << name << " is gone: " << Describe(left);
        EXPECT_EQ(fs::exists(WorkingNames(dir / "out").journalFile()), c.leavesJournal) << Describe(left);
        EXPECT_EQ(lines.back(),
                  c.leavesJournal ? "以前の出力ファイルを元に戻せませんでした。次にこのファイルを開くか出力先にしたとき"
                                    "に元に戻します"
                                  : "以前の出力ファイルは元のまま変わっていません");
        EXPECT_EQ(Open(dir), Lines{});
        EXPECT_TRUE(Snapshot(dir) == earlier) << Describe(Snapshot(dir));
        if (HasFailure())
            return;
    }
}

#ifndef _WIN32
// A run whose commit fails at one step, killed at any later step of its own
// rollback: each step of the rollback leaves files from which the next touch
// reads the same plan, so the set is whole once touched, never the earlier
// shapes beside a new table, nor without the earlier .prj.
TEST_F(SetCommitTest, KilledDuringItsOwnRollbackAnyRunLeavesOneWholeSet) {
    for (const bool hardLinks : {true, false}) {
        std::vector<FileStep> steps;
        {
            FileStepHookGuard hook([&](const FileStep& step) {
                steps.push_back(step);
                if (!hardLinks && step.kind == FileStepKind::HardLink)
                    return std::make_error_code(std::errc::operation_not_permitted);
                return std::error_code();
            });
            EXPECT_EQ(Convert(dir).back(), "正常終了");
        }
        for (const auto& [name, bytes] : newSet)
            fs::remove(dir / name);
        MakeEarlierSet(dir);
        for (std::size_t failAt = 0; failAt < steps.size(); ++failAt) {
            for (std::size_t after = 1;; ++after) {
                SCOPED_TRACE("hard links " + std::to_string(hardLinks) + ", step " + std::to_string(failAt) +
                             " fails, killed " + std::to_string(after) + " steps later");
                std::size_t step = 0;
                const bool killed = KilledAtFileStep(
                    [this] { Convert(dir); },
                    [&step, failAt, after](const FileStep&) { return step++ == failAt + after; }, hardLinks,
                    [&step, failAt](const FileStep&) {
                        return step == failAt + 1 ? std::make_error_code(std::errc::io_error) : std::error_code();
                    });
                // Touched once, as 参照 touches it. (A backup whose removal failed
                // after the commit is swept by the next run that writes the set.)
                EXPECT_EQ(Open(dir), Lines{});
                const Files now = SetFiles(dir);
                EXPECT_TRUE(now == earlier || now == newSet) << Describe(Snapshot(dir));
                if (killed) {
                    EXPECT_TRUE(Snapshot(dir) == now) << "working files left: " << Describe(Snapshot(dir));
                }
                for (const auto& [name, bytes] : Snapshot(dir))
                    fs::remove(dir / name);
                MakeEarlierSet(dir);
                if (!killed || HasFailure())
                    break; // the run ended before that step: every later kill is covered
            }
            if (HasFailure())
                return;
        }
    }
}
#endif

// A dead run's backups removed by hand: the journal can no longer roll back. With
// every new file there it finishes the new set; without, it touches nothing and the
// set is refused with what is missing, however it is touched.
TEST_F(SetCommitTest, DeadRunWithoutItsBackupsIsFinishedOrRefused) {
    const WorkingNames names(dir / "out");
    ASSERT_TRUE(KilledConversion(dir, StepOn(FileStepKind::HardLink, dir / "out.shx"))); // .cpg and .dbf moved in
    RemoveBackups(dir);
    EXPECT_EQ(Open(dir), Lines{});
    EXPECT_TRUE(Snapshot(dir) == newSet) << Describe(Snapshot(dir));

    for (const auto& [name, bytes] : Snapshot(dir))
        fs::remove(dir / name);
    MakeEarlierSet(dir);
    ASSERT_TRUE(KilledConversion(dir, StepOn(FileStepKind::HardLink, dir / "out.shx")));
    RemoveBackups(dir);
    fs::remove(names.newFile(".shp"));
    const Files stuck = WithoutLock(dir);
    const std::string why = "「" + (dir / "out.shp") +
                            "」は置き換えの途中で止まっていて、元に戻すことも置き換えを終えることもできません。"
                            "見つからないファイル: 以前の「out.dbf」、新しい「out.shp」。";
    EXPECT_EQ(Open(dir), (Lines{"..cannot open " + (dir / "out"), why}));
    EXPECT_EQ(Convert(dir), (Lines{"..cannot create " + (dir / "out"), why}));
    EXPECT_TRUE(WithoutLock(dir) == stuck) << Describe(Snapshot(dir));
}

// Only a journal cut short while it was written means that no file was touched. A
// whole journal Korvel does not understand (another version, a file that is not a
// set's) keeps every file; the set is refused, read or written, until the journal
// is one it can play back.
TEST_F(SetCommitTest, OnlyAJournalCutShortIsSweptOneNotUnderstoodRefusesTheSet) {
    const WorkingNames names(dir / "out");
    const std::string journalName = fs::path(names.journalFile()).filename().string();
    const std::string refused = "「" + (dir / "out.shp") + "」には、この Korvel では読み取れない置き換えの記録「" +
                                journalName +
                                "」があります。記録を書いた Korvel で開き直すまで、このファイルは使えません。";
    ASSERT_TRUE(KilledConversion(dir, StepOn(FileStepKind::HardLink, dir / "out.shx")));
    const std::string whole = ReadBytes(names.journalFile());
    const std::string kept = "korvel journal 2\n";
    ASSERT_EQ(whole.rfind(kept, 0), 0u);
    const std::size_t afterName = whole.find('\n', kept.size()) + 1;
    for (const std::string& text : {"korvel journal 3\n" + whole.substr(kept.size()),
                                    whole.substr(0, whole.find("\nend\n") + 1) + "remove .qml\nend\n",
                                    // A line Korvel never writes: a spatial index is only ever removed.
                                    whole.substr(0, afterName) + "replace .qix\n" + whole.substr(afterName)}) {
        SCOPED_TRACE(text);
        WriteBytes(names.journalFile(), text);
        WriteBytes(dir / "out.qml", "not the set's");
        const Files stuck = WithoutLock(dir);
        EXPECT_EQ(Open(dir), (Lines{"..cannot open " + (dir / "out"), refused}));
        EXPECT_EQ(Convert(dir), (Lines{"..cannot create " + (dir / "out"), refused}));
        MemoryRunLog log;
        ConvertShapeFile(dir / "out", dir / "other", log);
        EXPECT_EQ(log.lines, (Lines{"..cannot open " + (dir / "out"), refused}));
        EXPECT_TRUE(WithoutLock(dir) == stuck) << Describe(Snapshot(dir));
        fs::remove(dir / "out.qml");
    }
    // Once the journal is one it understands, the set comes back.
    WriteBytes(names.journalFile(), whole);
    EXPECT_EQ(Open(dir), Lines{});
    EXPECT_TRUE(Snapshot(dir) == earlier) << Describe(Snapshot(dir));

    // Cut short before its last line: written while the run died, before it
    // touched a file. The run's leftovers go.
    ASSERT_TRUE(KilledConversion(dir, StepOn(FileStepKind::WriteJournal, names.journalFile())));
    WriteBytes(names.journalFile(), whole.substr(0, whole.size() / 2));
    EXPECT_EQ(Open(dir), Lines{});
    EXPECT_TRUE(Snapshot(dir) == earlier) << Describe(Snapshot(dir));
}

// I28: playback tells the files by what they are, never by which names are
// taken. A run killed once its journal is written, before it touched a file of
// the set, whose new files the user then removed by hand: the final names hold
// the earlier files, untouched, and stay (a playback from the names alone took
// them for new files moved in and removed the earlier .prj and .qix, the only
// copies). Where the target was new and the user has since put a set of their
// own under its name, that set is neither, and is kept: the set is refused.
TEST_F(SetCommitTest, FilesUnderFinalNamesAreToldByWhatTheyAre) {
    // Once the journal is written, before the first file of the set is touched.
    const auto kFirstFolderSync = [](const FileStep& step) { return step.kind == FileStepKind::SyncFolder; };
    const WorkingNames names(dir / "out");
    const auto removeNewFiles = [&] {
        for (const std::string& leftover : names.leftovers())
            if (leftover != names.journalFile())
                fs::remove(leftover);
    };
    for (const bool hardLinks : {true, false}) {
        SCOPED_TRACE("hard links " + std::to_string(hardLinks));
        ASSERT_TRUE(KilledConversion(dir, kFirstFolderSync, hardLinks));
        ASSERT_TRUE(fs::exists(names.journalFile()));
        removeNewFiles();
        EXPECT_EQ(Open(dir), Lines{});
        EXPECT_TRUE(Snapshot(dir) == earlier) << Describe(Snapshot(dir));
    }

    for (const auto& [name, bytes] : earlier)
        fs::remove(dir / name);
    ASSERT_TRUE(KilledConversion(dir, kFirstFolderSync));
    ASSERT_TRUE(fs::exists(names.journalFile()));
    removeNewFiles();
    WriteShapes(dir / "out", SHPT_POINT, {PointShape(SHPT_POINT, 4)});
    WriteBytes(dir / "out.dbf", "the user's own table");
    const std::string why = "「" + (dir / "out.shp") + "」の置き換えの記録「" +
                            fs::path(names.journalFile()).filename().string() +
                            "」にないファイルが「out.cpg」にあります。そのファイルを残すため、何も変えていません。"
                            "記録を削除するまで、このファイルは使えません。";
    WriteBytes(dir / "out.cpg", "the user's own code page");
    const Files withCpg = WithoutLock(dir);
    EXPECT_EQ(Open(dir), (Lines{"..cannot open " + (dir / "out"), why}));
    EXPECT_EQ(Convert(dir), (Lines{"..cannot create " + (dir / "out"), why}));
    EXPECT_TRUE(WithoutLock(dir) == withCpg) << Describe(Snapshot(dir));
}

// I30: a journal is judged whole. One longer than any Korvel writes, whose
// beginning reads as a journal cut short while it was written (which would let
// the sweep remove the backups), is not understood: it keeps every file, the
// backup that is the only copy of the earlier .dbf among them.
TEST_F(SetCommitTest, AJournalIsJudgedWholeHoweverLong) {
    const WorkingNames names(dir / "out");
    ASSERT_TRUE(KilledConversion(dir, StepOn(FileStepKind::Replace, names.newFile(".dbf")), false));
    ASSERT_TRUE(fs::exists(names.backupFile(".dbf")));
    ASSERT_FALSE(fs::exists(dir / "out.dbf"));
    const std::string whole = ReadBytes(names.journalFile());
    const std::size_t nameStart = whole.find("name ") + 5;
    const std::string longName =
        whole.substr(0, nameStart) + std::string(Journal::kLongest, '6') + whole.substr(whole.find('\n', nameStart));
    ASSERT_TRUE(Journal::IsCutShort(longName.substr(0, Journal::kLongest)));
    WriteBytes(names.journalFile(), longName);
    const Files stuck = WithoutLock(dir);
    const std::string refused = "「" + (dir / "out.shp") + "」には、この Korvel では読み取れない置き換えの記録「" +
                                fs::path(names.journalFile()).filename().string() +
                                "」があります。記録を書いた Korvel で開き直すまで、このファイルは使えません。";
    EXPECT_EQ(Open(dir), (Lines{"..cannot open " + (dir / "out"), refused}));
    EXPECT_TRUE(WithoutLock(dir) == stuck) << Describe(Snapshot(dir));
    // Put back, the journal is played back and the earlier set comes back whole.
    WriteBytes(names.journalFile(), whole);
    EXPECT_EQ(Open(dir), Lines{});
    EXPECT_TRUE(Snapshot(dir) == earlier) << Describe(Snapshot(dir));
}

// I29: a journal's set name is a plain file name. A set unpacked from an archive,
// whose name holds overlong UTF-8 for "../" (folded as such, its working names
// were those of "../home/victim"), with a journal for "../home/victim" beside it:
// the journal is not understood, and nothing outside the folder is touched.
TEST_F(SetCommitTest, AJournalNeverNamesAFileOutsideItsFolder) {
    TempDir place;
    fs::create_directories(place.path() / "set");
    fs::create_directories(place.path() / "home");
    const std::string overlong = "\xC0\xAE\xC0\xAE\xC0\xAFhome\xC0\xAFvictim";
    const std::string layer = place / ("set/" + overlong);
    WriteShapes(layer, SHPT_POINT, {PointShape(SHPT_POINT, 1)});
    WriteBytes(place / "home/victim.dbf", "the victim's table");
    WriteBytes(place / "home/victim.shp", "the victim's shapes");
    const auto names = WorkingNames(layer);
    std::string hexName;
    for (unsigned char c : std::string("../home/victim"))
        hexName += "0123456789abcdef"[c >> 4], hexName += "0123456789abcdef"[c & 0xF];
    WriteBytes(names.journalFile(), "korvel journal 1\nname " + hexName + "\ncreate .dbf\ncreate .shp\nend\n");
    MemoryTypeList sourceTypes, targetTypes;
    MemoryRunLog log;
    InspectSource(layer, sourceTypes, targetTypes, log);
    ASSERT_EQ(log.lines.size(), 2u) << Join(log.lines);
    EXPECT_NE(log.lines[1].find("読み取れない置き換えの記録"), std::string::npos) << log.lines[1];
    EXPECT_EQ(ReadBytes(place / "home/victim.dbf"), "the victim's table");
    EXPECT_EQ(ReadBytes(place / "home/victim.shp"), "the victim's shapes");
    EXPECT_TRUE(fs::exists(names.journalFile()));
}

// I31: backups that could not be removed after the commit are another set to a
// GIS program listing the folder. The next touch sweeps them, a reader too.
TEST_F(SetCommitTest, BackupsLeftAfterTheCommitAreSweptByTheNextTouch) {
    Lines lines;
    {
        FileStepHookGuard hook([](const FileStep& step) {
            return step.kind == FileStepKind::Remove && step.path.find("-old.") != std::string::npos
                       ? std::make_error_code(std::errc::operation_not_permitted)
                       : std::error_code();
        });
        lines = Convert(dir);
    }
    EXPECT_EQ(lines.back(), "正常終了");
    ASSERT_FALSE(Snapshot(dir) == newSet) << "no backup was left";
    EXPECT_EQ(Open(dir), Lines{});
    EXPECT_TRUE(Snapshot(dir) == newSet) << Describe(Snapshot(dir));
}

// I10, I31: where the first move fails and the backups, second names of the
// untouched earlier files, cannot be removed (another user's files in a sticky
// folder), the earlier set is whole: the run says so and leaves no journal; the
// backups go with the next touch that may remove them.
TEST_F(SetCommitTest, BackupsThatAreSecondNamesDoNotHoldTheSet) {
    const WorkingNames names(dir / "out");
    Lines lines;
    {
        // The .dbf's move fails once its backup is made (the .cpg has moved in).
        FileStepHookGuard hook([&names](const FileStep& step) {
            if (step.kind == FileStepKind::Replace && step.path == names.newFile(".dbf"))
                return std::make_error_code(std::errc::operation_not_permitted);
            if (step.kind == FileStepKind::Remove && step.path.find("-old.") != std::string::npos)
                return std::make_error_code(std::errc::operation_not_permitted);
            return std::error_code();
        });
        lines = Convert(dir);
    }
    EXPECT_EQ(lines.back(), "以前の出力ファイルは元のまま変わっていません") << Join(lines);
    EXPECT_FALSE(fs::exists(names.journalFile()));
    EXPECT_TRUE(fs::exists(names.backupFile(".dbf")));
    EXPECT_TRUE(SetFiles(dir) == earlier) << Describe(Snapshot(dir));
    EXPECT_EQ(Open(dir), Lines{});
    EXPECT_TRUE(Snapshot(dir) == earlier) << Describe(Snapshot(dir));
}

// Where the file system has no hard links, a run killed after it moved the .shp
// aside leaves it only under its backup name: the set is put right before its
// .shp is looked for, as korvel-convert and the batch box look for it.
TEST_F(SetCommitTest, SetWhoseShpIsOnlyABackupIsRecoveredBeforeItIsLookedFor) {
    const WorkingNames names(dir / "out");
    ASSERT_TRUE(KilledConversion(dir, StepOn(FileStepKind::Replace, names.newFile(".shp")), false));
    ASSERT_FALSE(fs::exists(dir / "out.shp"));
    ASSERT_TRUE(fs::exists(names.backupFile(".shp")));
    std::string error;
    EXPECT_EQ(batch::SourceBase(dir / "out.shp", error), std::optional<std::string>(dir / "out")) << error;
    EXPECT_TRUE(Snapshot(dir) == earlier) << Describe(Snapshot(dir));
}

// A journal is played back only for its maker or the owner of the set's files:
// one planted in a shared folder by another user is left, and the set refused.
TEST_F(SetCommitTest, JournalOfAnotherUserIsNotPlayedBack) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user and to run as one";
    const uid_t other = 65534; // nobody
    const WorkingNames names(dir / "out");
    const std::string journalName = fs::path(names.journalFile()).filename().string();
    const std::string refused = "「" + (dir / "out.shp") + "」の置き換えの記録「" + journalName +
                                "」はほかのユーザーが作ったものなので、使いません。このファイルの持ち主が開き直すまで、"
                                "このファイルは使えません。";
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0); // a shared folder, as /tmp is
    // The set's files and the dead run's working files to `setOwner`, the journal to
    // `journalOwner`.
    auto giveTo = [&](uid_t setOwner, uid_t journalOwner) {
        for (const std::string& name : dir.list()) {
            if (name.rfind("src.", 0) != 0) {
                ASSERT_EQ(
                    lchown((dir / name).c_str(), name == journalName ? journalOwner : setOwner, static_cast<gid_t>(-1)),
                    0)
                    << name;
            }
        }
    };
    // The lines of opening the set as `user`, in a child process.
    auto openAs = [&](uid_t user) {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(out[0]);
            if (setuid(user) != 0)
                _exit(3);
            std::string text;
            for (const std::string& line : Open(dir))
                text += line + "\n";
            _exit(write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 4);
        }
        close(out[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        close(out[0]);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        Lines lines;
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    };
    struct Case {
        const char* what;
        uid_t journalOwner, setOwner, runAs;
        bool played;
    };
    for (const Case& c :
         {Case{"planted by another user", other, 0, 0, false}, Case{"made by the set's owner", other, other, 0, true},
          Case{"made by root, opened by the set's owner", 0, other, other, false},
          Case{"made and opened by the set's owner", other, other, other, true}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(KilledConversion(dir, StepOn(FileStepKind::HardLink, dir / "out.shx")));
        // The dead run's lock file goes: who may take a lock is not the question here.
        fs::remove(names.lockFile());
        giveTo(c.setOwner, c.journalOwner);
        const Files stuck = WithoutLock(dir);
        const Lines lines = c.runAs == 0 ? Open(dir) : openAs(c.runAs);
        if (c.played) {
            EXPECT_EQ(lines, Lines{});
            EXPECT_TRUE(Snapshot(dir) == earlier) << Describe(Snapshot(dir));
        } else {
            EXPECT_EQ(lines, (Lines{"..cannot open " + (dir / "out"), refused}));
            EXPECT_TRUE(WithoutLock(dir) == stuck) << Describe(Snapshot(dir));
        }
        if (HasFailure())
            return;
        for (const std::string& name : dir.list())
            if (name.rfind("src.", 0) != 0)
                fs::remove(dir / name);
        MakeEarlierSet(dir);
    }
}

// Where the file system has hard links, every earlier file keeps its final name
// until the new file replaces it in one step: a reader never finds a name of the
// set missing, whichever step of the commit it looks at.
TEST_F(SetCommitTest, EarlierFinalNamesAreNeverMissingDuringACommit) {
    if (link((dir / "out.shp").c_str(), (dir / "link-probe").c_str()) != 0)
        GTEST_SKIP() << "no hard links in " << dir.path();
    fs::remove(dir / "link-probe");
    std::vector<std::string> missing;
    std::size_t looks = 0;
    {
        FileStepHookGuard hook([&](const FileStep& step) {
            ++looks;
            for (const char* name : {"out.shp", "out.shx", "out.dbf"})
                if (!fs::exists(fs::symlink_status(dir / name)))
                    missing.push_back(std::string(name) + " before " + step.path + " " + step.to);
            return std::error_code();
        });
        EXPECT_EQ(Convert(dir).back(), "正常終了");
    }
    EXPECT_GT(looks, 15u);
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_TRUE(Snapshot(dir) == newSet) << Describe(Snapshot(dir));
}
#endif

// What a dead run left is swept; what a live run is writing is not touched.
TEST_F(SetCommitTest, LeftoversOfALiveRunStayThoseOfADeadRunGo) {
    const WorkingNames names(dir / "out");
    WriteBytes(names.newFile(".shp"), "half written");
    WriteBytes(names.backupFile(".prj"), "a backup");
    MemoryTypeList sourceTypes, targetTypes;
    MemoryRunLog log;
    {
        bool busy = false;
        std::error_code error;
        const auto live = os::FileLock::TryAcquire(names.lockFile(), std::nullopt, busy, error);
        ASSERT_TRUE(live);
        InspectSource(dir / "out", sourceTypes, targetTypes, log);
        EXPECT_TRUE(fs::exists(names.newFile(".shp")));
        EXPECT_TRUE(fs::exists(names.backupFile(".prj")));
#ifndef _WIN32
        // Released without removing its file: as a killed run leaves it.
        EXPECT_EQ(fs::copy_file(names.lockFile(), dir / "lock-copy"), true);
#endif
    }
#ifdef _WIN32
    // Windows removes the lock file of a killed run with its last handle; only a
    // power cut leaves one, unlocked.
    WriteBytes(names.lockFile(), "");
#else
    fs::rename(dir / "lock-copy", names.lockFile());
#endif
    InspectSource(dir / "out", sourceTypes, targetTypes, log);
    EXPECT_TRUE(Snapshot(dir) == earlier) << Describe(Snapshot(dir));
}

} // namespace
} // namespace korvel
