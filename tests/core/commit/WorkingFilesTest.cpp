// The files a run makes beside its target (new files, journal, lock) are made new,
// never over a name that is taken nor through a symbolic link, and take the
// permission bits of the set they work on, so that every member of a shared folder
// who may write the set may also take its lock.

#include <gtest/gtest.h>

#include <map>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "ShapeTypes.h"
#include "commit/FileSteps.h"
#include "commit/WorkingNames.h"

namespace korvel {
namespace {

using namespace korvel::test;

class WorkingFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteShapes(dir / "src", SHPT_ARCZ, {LineShape(SHPT_ARCZ, 1)});
        WriteBytes(dir / "src.dbf", PseudoRandomBytes(500, 3));
        WriteBytes(dir / "src.cpg", "UTF-8");
        WriteShapes(dir / "out", SHPT_POINT, {PointShape(SHPT_POINT, 9)});
        WriteBytes(dir / "out.dbf", "earlier table");
        WriteBytes(dir / "victim.txt", "the victim's own file");
        earlier = SetBytes();
    }

    Lines convert() { return ConvertAs(SHPT_ARC, dir / "src", dir / "out"); }

    std::map<std::string, std::string> SetBytes() const {
        std::map<std::string, std::string> files;
        for (const char* name : {"out.shp", "out.shx", "out.dbf", "out.cpg", "victim.txt"})
            if (fs::is_regular_file(dir / name))
                files[name] = ReadBytes(dir / name);
        return files;
    }

    TempDir dir;
    std::map<std::string, std::string> earlier;
};

#ifndef _WIN32
// A co-worker plants a symbolic link to a file of the victim's under a name the
// run will make: the run stops with a line naming it, and neither the victim's
// file nor the earlier set changes.
TEST_F(WorkingFilesTest, ALinkUnderAWorkingNameStopsTheRun) {
    const WorkingNames names(dir / "out");
    for (const std::string& planted :
         {names.newFile(".shp"), names.newFile(".dbf"), names.newFile(".cpg"), names.journalFile(), names.lockFile()}) {
        SCOPED_TRACE(planted);
        fs::create_symlink(dir / "victim.txt", planted);
        const Lines lines = convert();
        EXPECT_EQ(lines.front(), "..cannot create " + std::string(dir / "out")) << Join(lines);
        EXPECT_NE(Join(lines).find(fs::path(planted).filename().string()), std::string::npos) << Join(lines);
        EXPECT_TRUE(SetBytes() == earlier);
        EXPECT_TRUE(fs::is_symlink(planted));
        fs::remove(planted);
        EXPECT_EQ(convert().back(), "正常終了");
        // Back to the earlier set for the next name.
        for (const char* name : {"out.shp", "out.shx", "out.dbf", "out.cpg"})
            fs::remove(dir / name);
        WriteShapes(dir / "out", SHPT_POINT, {PointShape(SHPT_POINT, 9)});
        WriteBytes(dir / "out.dbf", "earlier table");
        ASSERT_TRUE(SetBytes() == earlier);
    }
}

// A name taken between the sweep and the moment the file is made (here: the
// journal's, just before it is written) is never written through.
TEST_F(WorkingFilesTest, TheJournalIsNeverWrittenThroughALink) {
    const WorkingNames names(dir / "out");
    Lines lines;
    {
        FileStepHookGuard hook([&](const FileStep& step) {
            if (step.kind == FileStepKind::WriteJournal)
                fs::create_symlink(dir / "victim.txt", step.path);
            return std::error_code();
        });
        lines = convert();
    }
    ASSERT_EQ(lines.size(), 4u) << Join(lines);
    EXPECT_EQ(lines[1], "..cannot write " + std::string(dir / "out"));
    EXPECT_NE(lines[2].find(names.journalFile()), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "以前の出力ファイルは元のまま変わっていません");
    EXPECT_TRUE(SetBytes() == earlier);
    EXPECT_TRUE(fs::is_symlink(names.journalFile()));
}

// The lock and the journal take the set's permission bits, whatever the umask.
TEST_F(WorkingFilesTest, LockAndJournalTakeTheSetsPermissionBits) {
    const WorkingNames names(dir / "out");
    for (const char* name : {"out.shp", "out.shx", "out.dbf"})
        fs::permissions(dir / name, static_cast<fs::perms>(0660));
    const mode_t umask = ::umask(022);
    std::map<std::string, mode_t> modes;
    {
        FileStepHookGuard hook([&](const FileStep& step) {
            // The journal is written: the lock has been held since the run began.
            if (step.kind == FileStepKind::SyncFolder && modes.empty())
                for (const std::string& file : {names.journalFile(), names.lockFile()}) {
                    struct stat st {};
                    modes[file] = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 01;
                }
            return std::error_code();
        });
        EXPECT_EQ(convert().back(), "正常終了");
    }
    ::umask(umask);
    EXPECT_EQ(modes[names.journalFile()], 0660u);
    EXPECT_EQ(modes[names.lockFile()], 0660u);
}

// Member B of a shared folder finds the lock file that member A's dead run left,
// which B may only read: B takes the lock all the same and converts. A lock file B
// may not even read is refused with a line naming that file.
TEST_F(WorkingFilesTest, AnotherMembersLockFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second user needs root (setuid in a child)";
    const WorkingNames names(dir / "out");
    fs::permissions(dir.path(), fs::perms::all);
    for (const char* name : {"out.shp", "out.shx", "out.dbf"})
        fs::permissions(dir / name, static_cast<fs::perms>(0666));
    struct Case {
        fs::perms lockMode;
        std::string last;
    };
    for (const Case& c : {Case{static_cast<fs::perms>(0644), "正常終了"}, Case{fs::perms::none, ""}}) {
        SCOPED_TRACE(static_cast<int>(c.lockMode));
        WriteBytes(names.lockFile(), "");
        fs::permissions(names.lockFile(), c.lockMode);
        const auto before = SetBytes();
        const Lines lines = RunInChild({.unprivileged = true}, [&](RunLog& log) {
            TargetShapeType = SHPT_ARC;
            ConvertShapeFile(dir / "src", dir / "out", log);
        });
        if (!c.last.empty()) {
            EXPECT_EQ(lines.back(), c.last) << Join(lines);
        } else {
            ASSERT_EQ(lines.size(), 2u) << Join(lines);
            EXPECT_EQ(lines[0], "..cannot create " + std::string(dir / "out"));
            EXPECT_NE(lines[1].find(names.lockFile()), std::string::npos) << lines[1];
            EXPECT_TRUE(SetBytes() == before);
        }
        fs::remove(names.lockFile());
    }
}
#endif // symbolic links, umask, setuid: POSIX

} // namespace
} // namespace korvel
