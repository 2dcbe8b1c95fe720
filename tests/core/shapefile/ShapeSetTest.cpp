#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "ShapeTypes.h"
#include "shapefile/ShapeSet.h"

using namespace korvel;
using namespace korvel::test;

TEST(ShapeSet, EveryFileIsTheBaseNamePlusItsExtension) {
    // 表 in Shift-JIS: its trail byte is 0x5C, the code of "\\".
    const std::string hyou = "\x95\x5C";
    struct Case {
        std::string base;
        std::string layer;
    };
    const Case cases[] = {
        {"/data/roads.shp", "/data/roads"},
        {"/data/roads", "/data/roads"},
        {"/data/roads.v2.SHP", "/data/roads.v2"},
        {"/data/roads.v2", "/data/roads.v2"},
        {"/data/x..shp", "/data/x."},
        {"/data.v1/roads", "/data.v1/roads"},
        {"D:\\gis.v1\\rivers", "D:\\gis.v1\\rivers"},
        // "\" ends the search on every platform, as in shapelib: not "a".
        {"a.b\\c", "a.b\\c"},
        {"D:\\gis\\a." + hyou, "D:\\gis\\a." + hyou},
        {"roads~korvel-0a1b", "roads~korvel-0a1b"},
        {".hidden", ".hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        for (const ShapeSet& set : {ShapeSet::Source(c.base), ShapeSet::Target(c.base)}) {
            EXPECT_EQ(set.layer, c.layer);
            EXPECT_EQ(set.shapeFile, c.layer + ".shp");
            EXPECT_EQ(set.indexFile, c.layer + ".shx");
            EXPECT_EQ(set.attributeFile, c.layer + ".dbf");
            EXPECT_TRUE(set.sidecars.empty());
        }
    }
}

TEST(ShapeSet, SourceFilesAreFoundInEitherCase) {
    TempDir dir;
    for (const char* name : {"ROADS.SHP", "ROADS.shx", "ROADS.DBF", "ROADS.prj", "ROADS.CPG", "ROADS.dbf~"})
        WriteBytes(dir / name, "x");
    const ShapeSet set = ShapeSet::Source(dir / "ROADS");
    using Sidecars = std::vector<std::pair<std::string, std::string>>;
#ifdef _WIN32
    // The file system ignores case: the lower-case names open the files there.
    EXPECT_EQ(set.shapeFile, dir / "ROADS.shp");
    EXPECT_EQ(set.attributeFile, dir / "ROADS.dbf");
    EXPECT_EQ(set.sidecars, (Sidecars{{".prj", dir / "ROADS.prj"}, {".cpg", dir / "ROADS.cpg"}}));
    EXPECT_EQ(ReadBytes(set.shapeFile), "x");
#else
    EXPECT_EQ(set.shapeFile, dir / "ROADS.SHP");
    EXPECT_EQ(set.attributeFile, dir / "ROADS.DBF");
    EXPECT_EQ(set.sidecars, (Sidecars{{".prj", dir / "ROADS.prj"}, {".cpg", dir / "ROADS.CPG"}}));
#endif
    EXPECT_EQ(set.indexFile, dir / "ROADS.shx");
    // A target is always named in lower case.
    EXPECT_EQ(ShapeSet::Target(dir / "ROADS").attributeFile, dir / "ROADS.dbf");
}

// A name with "\" after its last dot, as archives made on Windows unpack on Linux:
// the attribute table and the sidecars are those of the pair, never "a.dbf".
TEST(ShapeSet, BackslashAfterTheLastDotNamesOneSetOnBothSides) {
#ifdef _WIN32
    GTEST_SKIP() << "\\ separates folders on Windows: no file name holds one";
#endif
    TempDir dir;
    const std::string source = dir / "a.b\\c";
    const std::string target = dir / "x.y\\z";
    WriteShapes(source, SHPT_ARCZ, {LineShape(SHPT_ARCZ, 1)});
    WriteBytes(source + ".dbf", "the table of the pair");
    WriteBytes(source + ".prj", "the projection of the pair");
    WriteBytes(dir / "a.dbf", "an unrelated table");
    WriteBytes(dir / "a.prj", "an unrelated projection");

    EXPECT_EQ(ConvertAs(SHPT_ARC, source, target), (std::vector<std::string>{"処理中..1件", "正常終了"}));
    EXPECT_EQ(ReadShapes(target).headerType, SHPT_ARC);
    EXPECT_EQ(ReadBytes(target + ".dbf"), "the table of the pair");
    EXPECT_EQ(ReadBytes(target + ".prj"), "the projection of the pair");
    EXPECT_FALSE(std::filesystem::exists(dir / "x.dbf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.prj"));
}

// Both spellings on a disk that tells them apart: the lower-case file is the set's,
// as shapelib itself opens ".shp" before ".SHP".
TEST(ShapeSet, LowerCaseFileWinsWhenBothExist) {
#ifdef _WIN32
    GTEST_SKIP() << "names differing only in case are one name on Windows";
#endif
    TempDir dir;
    WriteShapes(dir / "lower", SHPT_ARC, {LineShape(SHPT_ARC, 1)});
    WriteShapes(dir / "upper", SHPT_ARC, {LineShape(SHPT_ARC, 7), LineShape(SHPT_ARC, 8)});
    for (const std::string extension : {".shp", ".shx"}) {
        std::filesystem::rename(dir / ("lower" + extension), dir / ("x" + extension));
        std::string upper = extension;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::filesystem::rename(dir / ("upper" + extension), dir / ("x" + upper));
    }
    WriteBytes(dir / "x.dbf", "lower table");
    WriteBytes(dir / "x.DBF", "upper table");
    WriteBytes(dir / "x.prj", "lower projection");
    WriteBytes(dir / "x.PRJ", "upper projection");

    const ShapeSet set = ShapeSet::Source(dir / "x");
    EXPECT_EQ(set.shapeFile, dir / "x.shp");
    EXPECT_EQ(set.indexFile, dir / "x.shx");
    EXPECT_EQ(set.attributeFile, dir / "x.dbf");
    using Sidecars = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(set.sidecars, (Sidecars{{".prj", dir / "x.prj"}}));

    std::filesystem::create_directory(dir / "t");
    EXPECT_EQ(ConvertAs(SHPT_ARCZ, dir / "x", dir / "t/out"), (std::vector<std::string>{"処理中..1件", "正常終了"}));
    EXPECT_EQ(ReadShapes(dir / "t/out").shapes.size(), 1u);
    EXPECT_EQ(ReadBytes(dir / "t/out.dbf"), "lower table");
    EXPECT_EQ(ReadBytes(dir / "t/out.prj"), "lower projection");
}

// What the look at each name found is kept beside that name, in the order of
// files(): a missing sidecar takes no place, so the one after it keeps its own
// facts (a folder there is what a reader refuses the set for).
TEST(ShapeSet, SourceKeepsWhatItFoundBesideEachName) {
    TempDir dir;
    WriteBytes(dir / "x.shp", "shapes");
    WriteBytes(dir / "x.shx", "index file");
    fs::create_directory(dir.path() / "x.cpg");
    const ShapeSet set = ShapeSet::Source(dir / "x");
    const std::vector<std::string> files = set.files();
    ASSERT_EQ(files, (std::vector<std::string>{dir / "x.shp", dir / "x.shx", dir / "x.dbf", dir / "x.cpg"}));
    ASSERT_EQ(set.found.size(), files.size());
    const os::FileKind kinds[] = {os::FileKind::Regular, os::FileKind::Regular, os::FileKind::Missing,
                                  os::FileKind::Folder};
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        ASSERT_NE(set.foundAt(i), nullptr);
        EXPECT_EQ(set.foundAt(i)->kind, kinds[i]);
        EXPECT_EQ(set.foundAt(i)->record ? std::optional(set.foundAt(i)->record->identity) : std::nullopt,
                  os::IdentityOf(files[i]));
    }
    EXPECT_EQ(set.foundAt(1)->record->size, 10u);
    EXPECT_EQ(set.foundAt(files.size()), nullptr);
    // A target's names are not looked at.
    EXPECT_TRUE(ShapeSet::Target(dir / "x").found.empty());
}

// Several sets of one folder looked at from one listing find what each look of
// its own finds: names that share a beginning or a dot do not take each other's files.
TEST(ShapeSet, OtherCaseFilesOfSeveralSetsAreEachSetsOwn) {
    TempDir dir;
    for (const char* name : {"a.SHP", "a.Prj", "ab.DBF", "a.b.SHX", "a.b.qIx", "c.shp", "d.SHP.bak", "e.Txt"})
        WriteBytes(dir / name, "x");
    const std::vector<std::string> layers{dir / "a", dir / "ab", dir / "a.b", dir / "c", dir / "d", dir / "e"};
    std::vector<std::vector<std::string>> each;
    for (const std::string& layer : layers)
        each.push_back(OtherCaseExtensions(layer));
    EXPECT_EQ(OtherCaseExtensionsOfAll(layers), each);
#ifndef _WIN32
    EXPECT_EQ(each.front(), (std::vector<std::string>{".SHP", ".Prj"}));
    EXPECT_EQ(each[2], (std::vector<std::string>{".SHX", ".qIx"}));
#endif
}
