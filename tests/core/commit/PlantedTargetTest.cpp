// What another user of a shared output folder can do to a run that writes a set
// there: swap the folder, swap a working file, plant a pipe under the lock's or
// the journal's name, own the files in a sticky folder. The run never acts
// outside the folder it opened, never changes a file it did not make, never
// waits for ever, and says truly what became of the earlier set.

#include <gtest/gtest.h>

#include <map>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "ShapeTypes.h"
#include "commit/FileSteps.h"
#include "commit/SetRecovery.h"
#include "commit/WorkingNames.h"

namespace korvel {
namespace {

using namespace korvel::test;

#ifndef _WIN32

using Files = std::map<std::string, std::string>;

// Every entry of a folder with its bytes (a link as "-> target", a pipe as "<other>").
Files FolderBytes(const fs::path& folder) {
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = ReadBytes(entry.path().string());
        else
            files[name] = "<other>";
    }
    return files;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A target set in `shared/`, with a .prj the new set lacks (so the commit removes
// one) and a .cpg it replaces; and the victim's own folder `private/`, whose files
// bear the same names.
class PlantedTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteShapes(dir / "src", SHPT_ARCZ, {LineShape(SHPT_ARCZ, 1), LineShape(SHPT_ARCZ, 2)});
        WriteBytes(dir / "src.dbf", PseudoRandomBytes(700, 5));
        WriteBytes(dir / "src.cpg", "UTF-8");
        for (const char* folder : {"shared", "private"}) {
            fs::create_directories(dir.path() / folder);
            WriteShapes(dir / (std::string(folder) + "/out"), SHPT_POINT, {PointShape(SHPT_POINT, 9)});
            WriteBytes(dir / (std::string(folder) + "/out.dbf"), std::string(folder) + "'s table");
            WriteBytes(dir / (std::string(folder) + "/out.prj"), std::string(folder) + "'s projection");
            WriteBytes(dir / (std::string(folder) + "/out.cpg"), "SJIS");
        }
        WriteBytes(dir / "private/secret.txt", "the victim's own file");
        fs::permissions(dir / "private/secret.txt", static_cast<fs::perms>(0600));
        earlier = FolderBytes(dir.path() / "shared");
        victim = FolderBytes(dir.path() / "private");
    }

    // The shared folder back as SetUp made it.
    void restoreShared() {
        if (fs::is_symlink(dir.path() / "shared"))
            fs::remove(dir.path() / "shared");
        fs::remove_all(dir.path() / "shared");
        fs::create_directories(dir.path() / "shared");
        for (const auto& [name, bytes] : earlier)
            WriteBytes(dir / ("shared/" + name), bytes);
    }

    Lines convert(const std::string& target) {
        TargetShapeType = SHPT_ARC;
        MemoryRunLog log;
        ConvertShapeFile(dir / "src", target, log);
        TargetShapeType = 0;
        return log.lines;
    }

    TempDir dir;
    Files earlier;
    Files victim;
};

// The folder is renamed away mid-commit and a link to the victim's folder put in
// its place. Before the commit is done, it fails: the rollback puts the earlier
// set back in the folder it opened, and nothing in the victim's folder changes.
// After it, the set is the new one, in the folder that was opened. (I32)
TEST_F(PlantedTargetTest, AFolderSwappedMidCommitRedirectsNoStep) {
    struct Case {
        FileStepKind kind;
        int occurrence; // the swap comes just before this step's n-th time
        bool committed;
    };
    const Case cases[] = {
        {FileStepKind::SyncFile, 1, false},   // before the journal
        {FileStepKind::HardLink, 1, false},   // the first backup
        {FileStepKind::Replace, 2, false},    // a new file moved in, another to go
        {FileStepKind::SyncFolder, 2, false}, // every move done, the journal still there
        {FileStepKind::Remove, 2, true},      // the journal gone: a backup is removed
    };
    const WorkingNames names(dir / "shared/out");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " #" + std::to_string(c.occurrence));
        int seen = 0;
        Lines lines;
        {
            FileStepHookGuard hook([&](const FileStep& step) {
                if (step.kind == c.kind && ++seen == c.occurrence) {
                    fs::rename(dir.path() / "shared", dir.path() / "away");
                    fs::create_directory_symlink(dir.path() / "private", dir.path() / "shared");
                }
                return std::error_code();
            });
            lines = convert(dir / "shared/out");
        }
        ASSERT_GE(seen, c.occurrence) << Join(lines);
        EXPECT_EQ(FolderBytes(dir.path() / "private"), victim) << Join(lines);
        const Files away = FolderBytes(dir.path() / "away");
        if (c.committed) {
            EXPECT_EQ(lines.back(), "正常終了") << Join(lines);
            EXPECT_TRUE(ReadShapes(dir / "away/out").opened);
            EXPECT_EQ(ReadShapes(dir / "away/out").headerType, SHPT_ARC);
            EXPECT_EQ(away.count("out.prj"), 0u);
            EXPECT_EQ(away.at("out.cpg"), "UTF-8");
        } else {
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[lines.size() - 2].find("「" + std::string(dir / "shared") + "」"), 0u) << Join(lines);
            EXPECT_EQ(lines.back(), "以前の出力ファイルは元のまま変わっていません") << Join(lines);
            EXPECT_EQ(away, earlier) << Join(lines);
        }
        for (const auto& [name, bytes] : away)
            EXPECT_NE(name.rfind("~korvel-", 0), 0u) << name;
        fs::remove_all(dir.path() / "away");
        restoreShared();
    }
}

// Another user of a folder without the sticky bit replaces a new file under its
// working name, at each step that works on it, by a link to the victim's private
// file, by a second name of it, or by a file of their own. The run gives nothing
// but its own file permissions, moves nothing but its own file, and fails with
// the earlier set as it was. (I33)
TEST_F(PlantedTargetTest, AWorkingFileSwappedIsNeitherChangedNorMoved) {
    const WorkingNames names(dir / "shared/out");
    const std::string planted = names.newFile(".cpg");
    const std::string secret = dir / "private/secret.txt";
    enum class Plant { SymbolicLink, HardLink, OwnFile };
    for (const FileStepKind kind : {FileStepKind::SyncFile, FileStepKind::ApplyPermissions, FileStepKind::Replace})
        for (const Plant plant : {Plant::SymbolicLink, Plant::HardLink, Plant::OwnFile}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + "/" + std::to_string(static_cast<int>(plant)));
            fs::permissions(dir / "shared/out.cpg", static_cast<fs::perms>(0664));
            Lines lines;
            {
                FileStepHookGuard hook([&](const FileStep& step) {
                    // Made aside and moved over the run's file in one step, as a
                    // co-worker's script would.
                    if (step.kind == kind && step.path == planted) {
                        const std::string aside = dir / "shared/aside";
                        if (plant == Plant::SymbolicLink)
                            fs::create_symlink(secret, aside);
                        else if (plant == Plant::HardLink)
                            fs::create_hard_link(secret, aside);
                        else
                            WriteBytes(aside, "planted");
                        fs::rename(aside, planted);
                    }
                    return std::error_code();
                });
                lines = convert(dir / "shared/out");
            }
            EXPECT_EQ(ModeOf(secret), 0600u) << Join(lines);
            EXPECT_EQ(FolderBytes(dir.path() / "private"), victim);
            ASSERT_GE(lines.size(), 2u);
            EXPECT_NE(lines[lines.size() - 2].find("out.cpg"), std::string::npos) << Join(lines);
            EXPECT_EQ(lines.back(), "以前の出力ファイルは元のまま変わっていません") << Join(lines);
            Files now = FolderBytes(dir.path() / "shared");
            now.erase(fs::path(planted).filename().string()); // what the other user left is theirs
            EXPECT_EQ(now, earlier) << Join(lines);
            EXPECT_EQ(ModeOf(dir / "shared/out.cpg"), 0664u);
            fs::remove(planted);
            restoreShared();
        }
}

// Another user puts a second name of an earlier file under its backup name just
// before the run keeps it there. Moving the earlier file aside would then do
// nothing at all (a move between two names of one file), and the earlier .prj
// would stay in the new set: the step fails instead, and the earlier set stays.
// (I33)
TEST_F(PlantedTargetTest, ASecondNameUnderTheBackupNameStopsTheCommit) {
    const WorkingNames names(dir / "shared/out");
    for (const char* extension : {".prj", ".cpg", ".shp"}) {
        SCOPED_TRACE(extension);
        Lines lines;
        {
            FileStepHookGuard hook([&](const FileStep& step) {
                if (step.kind == FileStepKind::HardLink && step.to == names.backupFile(extension))
                    fs::create_hard_link(step.path, step.to);
                return std::error_code();
            });
            lines = convert(dir / "shared/out");
        }
        EXPECT_EQ(lines.back(), "以前の出力ファイルは元のまま変わっていません") << Join(lines);
        EXPECT_NE(Join(lines).find("out" + std::string(extension)), std::string::npos) << Join(lines);
        Files now = FolderBytes(dir.path() / "shared");
        now.erase(fs::path(names.backupFile(extension)).filename().string()); // the other user's second name
        EXPECT_EQ(now, earlier) << Join(lines);
        restoreShared();
    }
}

// A named pipe, a socket or a folder under the lock's or the journal's name
// holds neither a conversion into the set nor one that reads it: each is refused
// with a line naming the file, at once. (I34)
TEST_F(PlantedTargetTest, APipeUnderTheLockOrJournalNameHoldsNoRun) {
    const WorkingNames names(dir / "shared/out");
    enum class Kind { Fifo, Socket, Folder };
    const auto plant = [](Kind kind, const std::string& path) {
        if (kind == Kind::Fifo)
            return MakeFifo(path);
        if (kind == Kind::Folder)
            return fs::create_directory(path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof(address.sun_path))
            return false;
        path.copy(address.sun_path, path.size());
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return bound;
    };
    for (const std::string& file : {names.lockFile(), names.journalFile()})
        for (const Kind kind : {Kind::Fifo, Kind::Socket, Kind::Folder}) {
            SCOPED_TRACE(file + " " + std::to_string(static_cast<int>(kind)));
            if (!plant(kind, file)) {
                // A socket's name must fit sockaddr_un (108 bytes): a long TMPDIR leaves it out.
                if (kind != Kind::Socket || file.size() < sizeof(sockaddr_un::sun_path))
                    ADD_FAILURE() << "could not plant it";
                continue;
            }
            const std::string shown = fs::path(file).filename().string();
            // Into the set: refused, naming the file.
            const Lines written = RunInChild({.timeoutSeconds = 20}, [&](RunLog& log) {
                TargetShapeType = SHPT_ARC;
                ConvertShapeFile(dir / "src", dir / "shared/out", log);
            });
            EXPECT_NE(Join(written).find(shown), std::string::npos) << Join(written);
            EXPECT_EQ(written.front(), "..cannot create " + std::string(dir / "shared/out")) << Join(written);
            // From the set: a lock in the way keeps nobody from reading a whole
            // set; a journal that is no file refuses it.
            const Lines read = RunInChild({.timeoutSeconds = 20}, [&](RunLog& log) {
                TargetShapeType = SHPT_POINTZ;
                ConvertShapeFile(dir / "shared/out", dir / "copy", log);
            });
            if (file == names.journalFile()) {
                EXPECT_EQ(read.front(), "..cannot open " + std::string(dir / "shared/out")) << Join(read);
                EXPECT_NE(Join(read).find(shown), std::string::npos) << Join(read);
            } else {
                EXPECT_EQ(read.back(), "正常終了") << Join(read);
            }
            fs::remove(file);
            EXPECT_EQ(FolderBytes(dir.path() / "shared"), earlier);
            fs::remove(dir / "copy.shp"), fs::remove(dir / "copy.shx"), fs::remove(dir / "copy.dbf");
        }
}

// In a shared folder with the sticky bit (mode 1777), another user converts into
// the set whose files belong to its owner (mode 0666): every move of it would be
// refused, so the run refuses before its first step, says the earlier files are
// unchanged, and leaves nothing that keeps the owner (or anyone) out. (I35)
TEST_F(PlantedTargetTest, AStickyFolderRefusesBeforeTheFirstStep) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the other user in a child (setuid)";
    fs::permissions(dir.path(), static_cast<fs::perms>(0755)); // the other user reaches the source
    fs::permissions(dir.path() / "shared", static_cast<fs::perms>(01777));
    for (const auto& [name, bytes] : earlier)
        fs::permissions(dir.path() / "shared" / name, static_cast<fs::perms>(0666));
    const Lines other = RunInChild({.unprivileged = true, .timeoutSeconds = 30}, [&](RunLog& log) {
        TargetShapeType = SHPT_ARC;
        ConvertShapeFile(dir / "src", dir / "shared/out", log);
    });
    ASSERT_GE(other.size(), 3u) << Join(other);
    EXPECT_EQ(other[other.size() - 3], "..cannot write " + std::string(dir / "shared/out")) << Join(other);
    EXPECT_NE(other[other.size() - 2].find("許可されていません"), std::string::npos) << Join(other);
    EXPECT_EQ(other.back(), "以前の出力ファイルは元のまま変わっていません") << Join(other);
    EXPECT_EQ(FolderBytes(dir.path() / "shared"), earlier);
    // The owner converts into it as ever; so, again, can the other user try.
    EXPECT_EQ(convert(dir / "shared/out").back(), "正常終了");
    EXPECT_EQ(ReadShapes(dir / "shared/out").headerType, SHPT_ARC);
}

#endif

} // namespace
} // namespace korvel
