// What a batch checks before it writes anything, as korvel-convert --into and the
// batch box both use it: the shape files a folder lists, and the clashes that
// refuse a batch (the rules' targets: BatchRulesTest.cpp). Nothing here needs root.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "ShapeTypes.h"
#include "batch/BatchPlan.h"
#include "os/FileSystem.h"

namespace korvel {
namespace {

using namespace korvel::test;

// A listed set is looked at as 参照 looks at it, once: its type, the targets its
// list offers and its record count; one that cannot be opened keeps the run-log
// lines 参照 writes. The type the window remembers is left alone.
TEST(BatchPlan, InspectionGivesTheListsOfBrowseAndKeepsTheWindowsType) {
    TempDir dir;
    WriteShapes(dir / "roads", SHPT_ARCZ, {LineShape(SHPT_ARCZ, 1), LineShape(SHPT_ARCZ, 2), NullShape()});
    WriteBytes(dir / "roads.dbf", "table");
    const TargetShapeTypeGuard remembered(SHPT_POLYGON);

    const batch::Inspection roads = batch::Inspect(dir / "roads");
    EXPECT_TRUE(roads.opened);
    EXPECT_EQ(roads.type, "SHPT_ARCZ");
    EXPECT_EQ(roads.targets, (std::vector<std::string>{"SHPT_ARC", "SHPT_ARCZ", "SHPT_ARCM"}));
    EXPECT_EQ(roads.recordCount, 3);
    EXPECT_TRUE(roads.log.empty());

    const batch::Inspection gone = batch::Inspect(dir / "gone");
    EXPECT_FALSE(gone.opened);
    EXPECT_EQ(gone.log, (std::vector<std::string>{"..cannot open " + (dir / "gone"),
                                                  "「" + (dir / "gone.shp") + "」が見つかりません。"}));
    EXPECT_EQ(gone.reason, gone.log.back());
    EXPECT_EQ(TargetShapeType, SHPT_POLYGON);
}

// A row's size is the bytes of the .shp, .shx and .dbf as the look found them; a
// set without its table opens but is named as lacking it.
TEST(BatchPlan, InspectionSizesThePairAndTheTable) {
    TempDir dir;
    for (const char* name : {"roads", "bare"}) {
        WriteShapes(dir / name, SHPT_POINT, {PointShape(SHPT_POINT, 1), PointShape(SHPT_POINT, 2)});
        WriteBytes(dir / name + ".prj", std::string(300, 'p'));
    }
    WriteBytes(dir / "roads.dbf", "a table of 19 bytes");
    const auto bytes = [&dir](const std::string& name) {
        return static_cast<long long>(fs::file_size(dir.path() / name));
    };
    struct Case {
        std::string set;
        long long size;
        std::string problem;
    };
    const Case cases[] = {
        {"roads", bytes("roads.shp") + bytes("roads.shx") + 19, ""},
        {"bare", bytes("bare.shp") + bytes("bare.shx"), "属性テーブル（.dbf）がありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const batch::Inspection inspection = batch::Inspect(dir / c.set);
        ASSERT_TRUE(inspection.opened);
        EXPECT_EQ(inspection.size, c.size);
        EXPECT_EQ(inspection.problem, c.problem);
    }
}

class BatchPlanFolder : public ::testing::Test {
protected:
    void set(const std::string& name) {
        fs::create_directories(fs::path(dir / name).parent_path());
        WriteShapes(dir / name, SHPT_POINT, {PointShape(SHPT_POINT, 1)});
    }
    std::vector<std::string> listed(bool subfolders) {
        std::string error = "left from before";
        std::vector<std::string> files = batch::ShapeFilesIn(os::Utf8Name(dir.path()), subfolders, error);
        EXPECT_EQ(error, "");
        for (std::string& file : files)
            file = fs::path(file).lexically_relative(dir.path()).generic_string();
        return files;
    }
    TempDir dir;
};

// A folder's own files come first, sorted by name, then each folder below it in
// name order; only .shp files count, in either letter case, and a folder whose
// name ends in .shp is a folder.
TEST_F(BatchPlanFolder, ListsAFoldersOwnFilesFirstInNameOrder) {
    for (const char* name : {"b", "a", "sub/z", "sub/deeper/c", "later/a"})
        set(name);
    fs::rename(dir.path() / "b.shp", dir.path() / "C.SHP");
    WriteBytes(dir / "notes.txt", "not a shape file");
    fs::create_directories(dir / "folder.shp/inside");
    WriteShapes(dir / "folder.shp/inside/d", SHPT_POINT, {});

    EXPECT_EQ(listed(false), (std::vector<std::string>{"C.SHP", "a.shp"}));
    EXPECT_EQ(listed(true), (std::vector<std::string>{"C.SHP", "a.shp", "folder.shp/inside/d.shp", "later/a.shp",
                                                      "sub/z.shp", "sub/deeper/c.shp"}));
}

// A link to a folder is not followed (a link to a parent would list for ever); a
// link to a shape file is listed like the file.
TEST_F(BatchPlanFolder, FollowsNoLinkToAFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    set("real/a");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked");
    fs::create_symlink(dir.path() / "real/a.shp", dir.path() / "alias.shp");

    EXPECT_EQ(listed(true), (std::vector<std::string>{"alias.shp", "real/a.shp"}));
}

TEST(BatchPlan, AFolderThatIsMissingIsNamedAsTheError) {
    TempDir dir;
    std::string error;
    EXPECT_TRUE(batch::ShapeFilesIn(dir / "gone", true, error).empty());
    EXPECT_NE(error.find(dir / "gone"), std::string::npos) << error;
}

// Two sets written under one name, and a target that is a file of one of the
// batch's sources (under its own name, through a folder link or as a hard link),
// refuse the set that comes second or writes; distinct sets pass.
TEST(BatchPlan, TargetsThatMeetASourceOrEachOtherClash) {
    TempDir dir;
    for (const char* folder : {"src", "other", "out"})
        fs::create_directory(dir / folder);
    for (const char* base : {"src/a", "src/b", "other/a"}) {
        WriteShapes(dir / base, SHPT_POINT, {PointShape(SHPT_POINT, 1)});
        WriteBytes(dir / base + ".dbf", "table");
    }
    const auto planned = [&](const char* source, const std::string& folder) {
        return batch::PlannedSet{std::string(source) + ".shp", dir / source, batch::TargetIn(folder, dir / source)};
    };
    // Where a set goes in a folder, as TargetIn names it (with the system's separator).
    const auto into = [&](const std::string& folder, const char* source) {
        return batch::TargetIn(folder, dir / source);
    };
    const auto clashes = [](const std::vector<batch::PlannedSet>& sets) {
        std::vector<std::pair<std::size_t, std::string>> found;
        for (const batch::Clash& clash : batch::TargetClashes(sets))
            found.emplace_back(clash.set, clash.message);
        return found;
    };
    using Found = std::vector<std::pair<std::size_t, std::string>>;

    EXPECT_EQ(clashes({planned("src/a", dir / "out"), planned("src/b", dir / "out")}), Found{});

    EXPECT_EQ(clashes({planned("src/a", dir / "out"), planned("src/b", dir / "out"), planned("other/a", dir / "out")}),
              (Found{{2, "src/a.shp と other/a.shp は同じ名前 " + into(dir / "out", "src/a") + " に書き込まれます"}}));

    // Into the sources' own folder: each set's target is its own source.
    EXPECT_EQ(clashes({planned("src/a", dir / "src")}),
              (Found{{0, "src/a.shp: 出力 " + into(dir / "src", "src/a") + ".shp が入力ファイル " +
                             (dir / "src/a.shp") + " を上書きします"}}));

    // The one set's target is the other's source.
    EXPECT_EQ(clashes({planned("other/a", dir / "src"), planned("src/a", dir / "out")}),
              (Found{{0, "other/a.shp: 出力 " + into(dir / "src", "other/a") + ".shp が入力ファイル " +
                             (dir / "src/a.shp") + " を上書きします"}}));

#ifndef _WIN32
    // The same through a link to the sources' folder, and through a hard link.
    fs::create_directory_symlink(dir.path() / "src", dir.path() / "via");
    EXPECT_EQ(clashes({planned("src/b", dir / "via")}),
              (Found{{0, "src/b.shp: 出力 " + into(dir / "via", "src/b") + ".shp が入力ファイル " +
                             (dir / "src/b.shp") + " を上書きします"}}));
    fs::create_hard_link(dir / "src/b.dbf", dir / "out/b.dbf");
    EXPECT_EQ(clashes({planned("src/b", dir / "out")}),
              (Found{{0, "src/b.shp: 出力 " + into(dir / "out", "src/b") + ".dbf が入力ファイル " +
                             (dir / "src/b.dbf") + " を上書きします"}}));
#endif
}

} // namespace
} // namespace korvel
