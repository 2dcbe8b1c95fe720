// The target set is replaced all or nothing: killed or failing at any file
// operation of the commit, a run leaves (by the time the set is next touched)
// the earlier set or the new one, whole, and nothing of its own.

#include <gtest/gtest.h>

#include <csignal>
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
#include "commit/FileSteps.h"
#include "commit/Journal.h"
#include "commit/WorkingNames.h"
#include "os/FileSystem.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace korvel::test;
using Lines = std::vector<std::string>;
using Files = std::map<std::string, std::string>; // name -> bytes

// Every file of the folder but the source's.
Files Snapshot(const TempDir& dir) {
    Files files;
    for (const std::string& name : dir.list())
        if (name.rfind("src.", 0) != 0)
            files[name] = fs::is_regular_file(dir / name) ? ReadBytes(dir / name) : "<not a file>";
    return files;
}

// The same without the working files of a run.
[[maybe_unused]] Files SetFiles(const TempDir& dir) {
    Files files = Snapshot(dir);
    std::erase_if(files, [](const auto& file) { return file.first.rfind("~korvel-", 0) == 0; });
    return files;
}

std::string Describe(const Files& files) {
    std::string text;
    for (const auto& [name, bytes] : files)
        text += name + " (" + std::to_string(bytes.size()) + " bytes) ";
    return text;
}

// The hook stays set only for the test that set it.
struct HookGuard {
    explicit HookGuard(FileStepHook hook) { SetFileStepHook(std::move(hook)); }
    ~HookGuard() { SetFileStepHook({}); }
};

Lines Convert(const TempDir& dir) {
    TargetShapeType = SHPT_ARC;
    MemoryRunLog log;
    ConvertShapeFile(dir / "src", dir / "out", log);
    TargetShapeType = 0;
    return log.lines;
}

// A source with a code page but no coordinate system, and an earlier target with
// a coordinate system and a spatial index: the commit creates, replaces and
// removes files.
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
        return Snapshot(dir);
    }

    // The file operations of a conversion that goes through.
    std::vector<FileStep> stepsOfOneRun() {
        std::vector<FileStep> seen;
        {
            HookGuard hook([&seen](const FileStep& step) {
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
// A conversion in a child process, killed at file step `killAt`; false when it
// was not killed there.
bool KilledConversion(const TempDir& dir, std::size_t killAt) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::size_t step = 0;
        SetFileStepHook([&step, killAt](const FileStep&) {
            if (step++ == killAt)
                raise(SIGKILL);
            return std::error_code();
        });
        Convert(dir);
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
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
#endif

TEST_F(SetCommitTest, FailingAtAnyStepTheRunItselfRestoresTheEarlierSet) {
    const std::vector<FileStep> steps = stepsOfOneRun();
    for (std::size_t failAt = 0; failAt < steps.size(); ++failAt) {
        const FileStep& failing = steps[failAt];
        SCOPED_TRACE("failing step " + std::to_string(failAt) + ": " + failing.path + " " + failing.to);
        Lines lines;
        {
            std::size_t step = 0;
            HookGuard hook([&step, failAt](const FileStep&) {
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
    TargetShapeType = SHPT_ARC;
    MemoryRunLog log;
    ConvertShapeFile(dir / "src", dir / name, log);
    TargetShapeType = 0;
    EXPECT_EQ(log.lines.back(), "正常終了");
    EXPECT_EQ(ReadBytes(dir / (name + ".dbf")), ReadBytes(dir / "src.dbf"));
}
#endif // fork, permission bits and name limits are POSIX's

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

TEST(JournalTest, OnlyAWholeJournalIsTaken) {
    const Journal journal{
        "line\nbreak \xE6\xB2\xB3\xE5\xB7\x9D",
        {{".prj", Journal::Action::Remove}, {".dbf", Journal::Action::Replace}, {".shp", Journal::Action::Create}}};
    const std::string text = journal.encode();
    EXPECT_EQ(Journal::Decode(text), journal);
    for (std::size_t cut = 0; cut + 1 < text.size(); ++cut)
        EXPECT_EQ(Journal::Decode(text.substr(0, cut)), std::nullopt) << cut;
    for (const std::string& bad :
         {text + "more\n", std::string("korvel journal 2") + text.substr(16),
          text.substr(0, text.find("remove")) + "rename .prj\n" + text.substr(text.find("replace"))})
        EXPECT_EQ(Journal::Decode(bad), std::nullopt) << bad;
}

} // namespace
} // namespace korvel
