// A volume that ignores letter case, as a FAT or exFAT stick, a Windows share or a
// Mac's disk is on Linux: "Lakes.shp" and "LAKES.SHP" are one file there, though
// exFAT through FUSE gives each spelling an inode number of its own.
//
// The volume is a small exFAT image mounted through FUSE, which needs root, a loop
// device, mkfs.exfat and mount.exfat-fuse; elsewhere these tests are skipped and
// say why.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include <unistd.h>

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "InspectSource.h"
#include "ShapeTypes.h"
#include "batch/BatchPlan.h"
#include "commit/FileSteps.h"
#include "commit/WorkingNames.h"
#include "os/FileSystem.h"

namespace korvel {
namespace {

using namespace korvel::test;

// Runs `command` quietly but for what it sends to a file itself.
int Shell(const std::string& command) { return std::system(("exec >/dev/null 2>&1; " + command).c_str()); }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

class CaseFoldingVolumeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (geteuid() != 0) {
            whyNot = "needs root to attach a loop device and mount it";
            return;
        }
        if (Shell("command -v mkfs.exfat && command -v mount.exfat-fuse && command -v losetup") != 0) {
            whyNot = "needs mkfs.exfat (exfatprogs), mount.exfat-fuse (exfat-fuse) and losetup";
            return;
        }
        place = new TempDir;
        const std::string image = *place / "exfat.img", mountPoint = *place / "volume";
        fs::create_directory(mountPoint);
        if (Shell("truncate -s 32M " + Quoted(image) + " && mkfs.exfat " + Quoted(image)) != 0) {
            whyNot = "mkfs.exfat failed";
            return;
        }
        // exfat-fuse run as root wants a block device.
        const std::string loopFile = *place / "loop";
        if (Shell("losetup -f --show " + Quoted(image) + " > " + Quoted(loopFile)) != 0) {
            whyNot = "no loop device here (losetup failed)";
            return;
        }
        loop = ReadBytes(loopFile);
        while (!loop.empty() && loop.back() == '\n')
            loop.pop_back();
        if (Shell("mount.exfat-fuse " + Quoted(loop) + " " + Quoted(mountPoint)) != 0) {
            whyNot = "mount.exfat-fuse failed (no /dev/fuse?)";
            return;
        }
        volume = mountPoint;
    }

    static void TearDownTestSuite() {
        if (!volume.empty())
            Shell("umount " + Quoted(volume));
        if (!loop.empty())
            Shell("losetup -d " + Quoted(loop));
        delete place;
        place = nullptr;
        volume.clear();
        loop.clear();
    }

    void SetUp() override {
        if (volume.empty())
            GTEST_SKIP() << whyNot;
        folder = volume + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directory(folder);
    }

    void TearDown() override {
        if (!folder.empty())
            fs::remove_all(folder);
    }

    static std::map<std::string, std::string> Files(const std::string& where) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(where))
            files[entry.path().filename().string()] = ReadBytes(entry.path().string());
        return files;
    }

    static inline TempDir* place = nullptr;
    static inline std::string volume, loop, whyNot;
    std::string folder;
};

TEST_F(CaseFoldingVolumeTest, TheVolumeIsToldFromAFolderThatTellsCaseApart) {
    TempDir elsewhere;
    WriteBytes(folder + "/Lakes.shp", "x");
    WriteBytes(elsewhere / "Lakes.shp", "x");
    // Folders with a name to look up in another case, and empty ones (a file of our
    // own is looked up then, and taken away again).
    fs::create_directory(folder + "/empty");
    fs::create_directory(elsewhere / "empty");
    EXPECT_TRUE(os::FoldsCase(folder));
    EXPECT_TRUE(os::FoldsCase(folder + "/empty"));
    EXPECT_FALSE(os::FoldsCase(elsewhere.path().string()));
    EXPECT_FALSE(os::FoldsCase(elsewhere / "empty"));
    EXPECT_TRUE(fs::is_empty(folder + "/empty"));
    EXPECT_TRUE(fs::is_empty(elsewhere / "empty"));
}

TEST_F(CaseFoldingVolumeTest, ASetIsNotWrittenOverItselfUnderAnotherLetterCase) {
    WriteShapes(folder + "/Lakes", SHPT_POLYGONZ, {LineShape(SHPT_POLYGONZ, 1), LineShape(SHPT_POLYGONZ, 2)});
    WriteBytes(folder + "/Lakes.dbf", PseudoRandomBytes(300, 3));
    const auto before = Files(folder);
    for (const char* target : {"LAKES", "lakes", "Lakes"}) {
        SCOPED_TRACE(target);
        const Lines lines = ConvertAs(SHPT_POLYGON, folder + "/Lakes", folder + "/" + target);
        EXPECT_NE(Join(lines).find("出力ファイルが入力ファイルと同じです"), std::string::npos) << Join(lines);
        EXPECT_EQ(Files(folder), before);
    }
}

TEST_F(CaseFoldingVolumeTest, TwoLetterCasesOfOneNameClashInABatch) {
    TempDir sources;
    fs::create_directory(sources / "a");
    fs::create_directory(sources / "b");
    for (const std::string& base : {sources / "a/Lakes", sources / "b/LAKES", folder + "/Rivers"}) {
        WriteShapes(base, SHPT_POINT, {PointShape(SHPT_POINT, 1)});
        WriteBytes(base + ".dbf", "table");
    }
    // Two sources into one name of the volume.
    const std::vector<batch::PlannedSet> intoOneName = {
        {"a/Lakes.shp", sources / "a/Lakes", folder + "/Lakes"},
        {"b/LAKES.shp", sources / "b/LAKES", folder + "/LAKES"},
    };
    const auto clashes = batch::TargetClashes(intoOneName);
    ASSERT_EQ(clashes.size(), 1u);
    EXPECT_NE(clashes[0].message.find("同じ名前"), std::string::npos) << clashes[0].message;
    // A target written over a source of the batch in another letter case.
    const std::vector<batch::PlannedSet> overASource = {
        {"Rivers.shp", folder + "/Rivers", sources / "a/Rivers"},
        {"b/RIVERS.shp", sources / "b/LAKES", folder + "/RIVERS"},
    };
    const auto over = batch::TargetClashes(overASource);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_NE(over[0].message.find("を上書きします"), std::string::npos) << over[0].message;
    // In a folder that tells case apart, the same names are two sets.
    TempDir apart;
    EXPECT_TRUE(batch::TargetClashes({{"a/Lakes.shp", sources / "a/Lakes", apart / "Lakes"},
                                      {"b/LAKES.shp", sources / "b/LAKES", apart / "LAKES"}})
                    .empty());
}

// The volume has no hard links: a run killed after it moved the earlier .shp aside
// leaves it only as a backup. Opening the set under another letter case finds the
// run's journal, one for every spelling, and puts the earlier set back.
TEST_F(CaseFoldingVolumeTest, ADeadRunIsRecoveredWhicheverLetterCaseOpensTheSet) {
    WriteShapes(folder + "/src", SHPT_ARCZ, {LineShape(SHPT_ARCZ, 1)});
    WriteBytes(folder + "/src.dbf", PseudoRandomBytes(200, 5));
    WriteShapes(folder + "/Out", SHPT_POINT, {PointShape(SHPT_POINT, 9)});
    WriteBytes(folder + "/Out.dbf", "earlier table");
    const auto earlier = Files(folder);
    const WorkingNames names(folder + "/Out");
    ASSERT_TRUE(KilledAtFileStep([&] { ConvertAs(SHPT_ARC, folder + "/src", folder + "/Out"); },
                                 [&](const FileStep& step) {
                                     return step.kind == FileStepKind::Replace && step.path == names.newFile(".shp");
                                 }));
    ASSERT_TRUE(fs::exists(names.journalFile()));
    MemoryTypeList sourceTypes, targetTypes;
    MemoryRunLog log;
    InspectSource(folder + "/OUT", sourceTypes, targetTypes, log);
    EXPECT_EQ(Files(folder), earlier);
    EXPECT_EQ(ReadShapes(folder + "/out").headerType, SHPT_POINT);
}

} // namespace
} // namespace korvel
