#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "InspectSource.h"
#include "ShapeTypes.h"
#include "batch/BatchPlan.h"
#include "conversion/AttributeCopy.h"
#include "os/FileSystem.h"

using namespace korvel;
using namespace korvel::test;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// 2 × 2048 + 123 bytes: several full blocks and a short last one.
const std::string kAttributes = PseudoRandomBytes(2 * 2048 + 123);

// The whole log of a conversion without trouble. The count covers all records written, null and
// empty ones too, so it equals the number of source records.
Lines Done(int count) { return {"処理中.." + std::to_string(count) + "件", "正常終了"}; }

class ConvertShapeFileTest : public ::testing::Test {
protected:
    // A source "src" of the given type and records, with its attribute file.
    std::string makeSource(int type, const std::vector<Shape>& shapes, const std::string& name = "src") {
        const std::string base = dir / name;
        WriteShapes(base, type, shapes);
        WriteBytes(base + ".dbf", kAttributes);
        return base;
    }

    // Every byte of the source's three files, to prove it was not touched.
    std::string sourceBytes(const std::string& base) {
        return ReadBytes(base + ".shp") + ReadBytes(base + ".shx") + ReadBytes(base + ".dbf");
    }

    TempDir dir;
};

// Compares coordinates exactly, without a tolerance, because a change of type must carry the
// doubles over unchanged. M values are not compared here.
void ExpectSameGeometry(const Shape& actual, const Shape& expected, int writtenType) {
    EXPECT_EQ(actual.type, writtenType);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    // Points and multipoints have no parts, so part starts are compared for line and polygon
    // targets only. For a polygon turned into lines this means that each ring becomes one part
    // with the same start.
    const bool hasParts = writtenType == SHPT_ARC || writtenType == SHPT_ARCZ || writtenType == SHPT_ARCM ||
                          writtenType == SHPT_POLYGON || writtenType == SHPT_POLYGONZ || writtenType == SHPT_POLYGONM;
    if (hasParts) {
        EXPECT_EQ(actual.partStarts, expected.partStarts);
    }
    // Z survives from a source that has it; a source without gives zeros.
    if (FormatHasZ(writtenType)) {
        // The fallback is a vector of zeros, one for each vertex: a source of five vertices
        // without Z must read back as five zeros, not as an empty list.
        EXPECT_EQ(actual.z, FormatHasZ(expected.type) ? expected.z : std::vector<double>(expected.x.size()));
    }
}

} // namespace

TEST_F(ConvertShapeFileTest, EachFamilyIsRetypedWithRecordsInOrderAndAttributesCopied) {
    struct Case {
        int sourceType;
        std::int32_t target;
        std::vector<Shape> shapes;
    };
    const Case cases[] = {
        {SHPT_POINTZ, SHPT_POINT, {PointShape(SHPT_POINTZ, 1), PointShape(SHPT_POINTZ, 2)}},
        {SHPT_POINTM, SHPT_POINTZ, {PointShape(SHPT_POINTM, 3)}},
        {SHPT_ARCZ, SHPT_ARC, {LineShape(SHPT_ARCZ, 1), LineShape(SHPT_ARCZ, 2, 1, 5)}},
        {SHPT_ARC, SHPT_ARCZ, {LineShape(SHPT_ARC, 4)}},
        {SHPT_POLYGONZ, SHPT_ARC, {LineShape(SHPT_POLYGONZ, 1), LineShape(SHPT_POLYGONZ, 9, 3, 4)}},
        {SHPT_POLYGONM, SHPT_POLYGON, {LineShape(SHPT_POLYGONM, 5)}},
        {SHPT_POLYGON, SHPT_POLYGONZ, {LineShape(SHPT_POLYGON, 6)}},
        {SHPT_MULTIPATCH, SHPT_ARC, {LineShape(SHPT_MULTIPATCH, 2, 2, 4)}},
        {SHPT_MULTIPOINTM,
         SHPT_MULTIPOINT,
         {MultiPointShape(SHPT_MULTIPOINTM, 1), MultiPointShape(SHPT_MULTIPOINTM, 2, 1)}},
        {SHPT_MULTIPOINTZ, SHPT_MULTIPOINTZ, {MultiPointShape(SHPT_MULTIPOINTZ, 3)}},
    };
    for (const Case& c : cases) {
        const std::string name = "t" + std::to_string(c.sourceType) + "_" + std::to_string(c.target);
        SCOPED_TRACE(name);
        const std::string source = makeSource(c.sourceType, c.shapes, name);
        const std::string target = dir / (name + "_out");

        EXPECT_EQ(ConvertAs(c.target, source, target), Done(static_cast<int>(c.shapes.size())));

        const ReadBack out = ReadShapes(target);
        ASSERT_TRUE(out.opened);
        EXPECT_EQ(out.headerType, c.target);
        EXPECT_EQ(ReadInt32LE(target + ".shp", 32), c.target);
        EXPECT_EQ(ReadInt32LE(target + ".shx", 32), c.target);
        ASSERT_EQ(out.shapes.size(), c.shapes.size());
        for (std::size_t i = 0; i < c.shapes.size(); ++i)
            ExpectSameGeometry(out.shapes[i], c.shapes[i], c.target);
        EXPECT_EQ(ReadBytes(target + ".dbf"), kAttributes);
    }
}

// A record without a vertex is an empty geometry (GIS tools read it as EMPTY): it
// stays an empty record, of the target's type, and counts as carried.
TEST_F(ConvertShapeFileTest, NullRecordsStayNullAndEmptyRecordsStayEmpty) {
    struct Case {
        int sourceType;
        std::int32_t target;
        std::vector<Shape> shapes;
        std::vector<int> writtenTypes;
        std::vector<bool> empty; // written without a vertex
    };
    const auto empty = [](int type) {
        Shape s;
        s.type = type;
        return s;
    };
    const Case cases[] = {
        // A point target would otherwise read the coordinates of a null shape.
        {SHPT_POINTZ, SHPT_POINT, {NullShape(), PointShape(SHPT_POINTZ, 1), NullShape()}, {0, 1, 0}, {}},
        {SHPT_ARCZ,
         SHPT_ARC,
         {LineShape(SHPT_ARCZ, 1), NullShape(), empty(SHPT_ARCZ)},
         {3, 0, 3},
         {false, false, true}},
        {SHPT_POLYGONZ, SHPT_ARC, {NullShape(), LineShape(SHPT_POLYGONZ, 2)}, {0, 3}, {}},
        {SHPT_MULTIPOINTZ,
         SHPT_MULTIPOINT,
         {empty(SHPT_MULTIPOINTZ), MultiPointShape(SHPT_MULTIPOINTZ, 1)},
         {8, 8},
         {true, false}},
        // M targets give empty records their M range too.
        {SHPT_POLYGON, SHPT_POLYGONM, {empty(SHPT_POLYGON), LineShape(SHPT_POLYGON, 3)}, {25, 25}, {true, false}},
        {SHPT_MULTIPATCH, SHPT_ARCM, {empty(SHPT_MULTIPATCH)}, {23}, {true}},
    };
    for (const Case& c : cases) {
        const std::string name = "n" + std::to_string(c.sourceType) + "_" + std::to_string(c.target);
        SCOPED_TRACE(name);
        const std::string source = makeSource(c.sourceType, c.shapes, name);
        const std::string target = dir / (name + "_out");

        EXPECT_EQ(ConvertAs(c.target, source, target), Done(static_cast<int>(c.shapes.size())));

        const ReadBack out = ReadShapes(target);
        ASSERT_EQ(out.shapes.size(), c.writtenTypes.size());
        EXPECT_EQ(out.headerType, c.target);
        for (std::size_t i = 0; i < out.shapes.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            EXPECT_EQ(out.shapes[i].type, c.writtenTypes[i]);
            if (c.writtenTypes[i] == SHPT_NULL || (i < c.empty.size() && c.empty[i])) {
                EXPECT_TRUE(out.shapes[i].x.empty());
            } else {
                ExpectSameGeometry(out.shapes[i], c.shapes[i], c.target);
            }
        }
    }
}

TEST_F(ConvertShapeFileTest, EmptySourceAndEmptyAttributeFile) {
    const std::string source = dir / "empty";
    WriteShapes(source, SHPT_POLYGONZ, {});
    WriteBytes(source + ".dbf", "");

    EXPECT_EQ(ConvertAs(3, source, dir / "out"), Done(0));

    const ReadBack out = ReadShapes(dir / "out");
    ASSERT_TRUE(out.opened);
    EXPECT_EQ(out.headerType, 3);
    EXPECT_TRUE(out.shapes.empty());
    EXPECT_EQ(fs::file_size(dir / "out.shp"), 100u);
    EXPECT_EQ(fs::file_size(dir / "out.shx"), 100u);
    EXPECT_EQ(ReadBytes(dir / "out.dbf"), "");
}

TEST_F(ConvertShapeFileTest, TargetCodeThatDoesNotFitTheSourceCreatesNothing) {
    struct Case {
        int sourceType;
        std::int32_t target;
        const char* line;
    };
    const Case cases[] = {
        {SHPT_ARCZ, 0, "入力ファイルのタイプ SHPT_ARCZ を SHPT_NULL に変換することはできません"},
        {SHPT_POLYGON, 1, "入力ファイルのタイプ SHPT_POLYGON を SHPT_POINT に変換することはできません"},
        {SHPT_POINT, 8, "入力ファイルのタイプ SHPT_POINT を SHPT_MULTIPOINT に変換することはできません"},
        {SHPT_NULL, 3, "入力ファイルのタイプ SHPT_NULL を SHPT_ARC に変換することはできません"},
        {9, 3, "入力ファイルのタイプ 9 を SHPT_ARC に変換することはできません"},
        {SHPT_ARC, 5, "入力ファイルのタイプ SHPT_ARC を SHPT_POLYGON に変換することはできません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir local;
        const std::string source = local / "src";
        WriteShapes(source, c.sourceType, {});
        WriteBytes(source + ".dbf", "x");

        EXPECT_EQ(ConvertAs(c.target, source, local / "out"), Lines{c.line});
        EXPECT_EQ(local.list(), (Lines{"src.dbf", "src.shp", "src.shx"}));
    }
}

TEST_F(ConvertShapeFileTest, SourceThatCannotBeOpenedCreatesNothing) {
    EXPECT_EQ(ConvertAs(3, dir / "missing", dir / "out"),
              (Lines{"..cannot open " + (dir / "missing"), "「" + (dir / "missing.shp") + "」が見つかりません。"}));
    EXPECT_EQ(ConvertAs(3, "", dir / "out"), (Lines{"..cannot open ", "「.shp」が見つかりません。"}));
    EXPECT_TRUE(dir.list().empty());
}

// The failure line as it always was, then why, naming what the user named.
// These reasons hold for root too (no permission bits involved).
TEST_F(ConvertShapeFileTest, TargetThatCannotBeCreatedIsReportedWithItsReason) {
    const std::string source = makeSource(SHPT_ARC, {LineShape(SHPT_ARC, 1)});
    const std::string before = sourceBytes(source);
    fs::create_directory(dir / "folder");
    struct Case {
        std::string target;
        Lines reason;
    };
    const Case cases[] = {
        // The missing folder is named, not the file that would have been in it.
        {dir / "no-such-folder/out", {"出力フォルダ「" + (dir / "no-such-folder") + "」がありません。"}},
        {dir / "no/such/out", {"出力フォルダ「" + (dir / "no/such") + "」がありません。"}},
        {dir / "no-such-folder//out", {"出力フォルダ「" + (dir / "no-such-folder") + "」がありません。"}},
#ifdef _WIN32
        // Windows does not tell a file in the path from a missing folder.
        {dir / "src.dbf/out", {"「" + (dir / "src.dbf/out.shp") + "」が見つかりません。"}},
#else
        {dir / "src.dbf/out",
         {"「" + (dir / "src.dbf/out.shp") + "」のパスの途中に、フォルダではないものがあります。"}},
#endif
        // No file name at all: nothing is tried.
        {std::string(), {"出力ファイルの名前が指定されていません。"}},
        {dir / "folder/",
         {"「" + (dir / "folder/") + "」はフォルダの名前です。出力ファイルの名前まで指定してください。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Lines expected{"..cannot create " + c.target};
        expected.insert(expected.end(), c.reason.begin(), c.reason.end());
        EXPECT_EQ(ConvertAs(3, source, c.target), expected);
    }
    EXPECT_EQ(dir.list(), (Lines{"folder", "src.dbf", "src.shp", "src.shx"}));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_FALSE(fs::exists(".shp"));
    EXPECT_EQ(sourceBytes(source), before);
}

TEST_F(ConvertShapeFileTest, UnreadableRecordsAreWrittenAsNullsAndCounted) {
    std::vector<Shape> shapes;
    for (int i = 0; i < 15; ++i)
        shapes.push_back(LineShape(SHPT_ARCZ, i));
    const std::string source = makeSource(SHPT_ARCZ, shapes);
    // Point the index entries of records 1 and 3..15 past the end of the .shp.
    std::vector<int> broken{1};
    for (int i = 3; i < 15; ++i)
        broken.push_back(i);
    for (int i : broken)
        PatchBytes(source + ".shx", 100 + 8 * i, BigEndian32(0x3FFFFFF0));

    const Lines lines = ConvertAs(3, source, dir / "out");

    Lines expected{"処理中..15件"};
    for (std::size_t k = 0; k < 10; ++k)
        expected.push_back("レコード " + std::to_string(broken[k]) +
                           " を読み込めません（空のレコードを書き込みました）");
    expected.push_back("（これ以降の読み込めないレコードは表示しません）");
    expected.push_back("終了: 読み込めないレコード 13 件を空のレコードにしました");
    EXPECT_EQ(lines, expected);

    const ReadBack out = ReadShapes(dir / "out");
    ASSERT_EQ(out.shapes.size(), 15u);
    EXPECT_EQ(out.shapes[0].type, 3);
    EXPECT_EQ(out.shapes[1].type, SHPT_NULL);
    EXPECT_EQ(out.shapes[2].type, 3);
    ExpectSameGeometry(out.shapes[2], shapes[2], 3);
    EXPECT_EQ(out.shapes[14].type, SHPT_NULL);
    EXPECT_EQ(ReadBytes(dir / "out.dbf"), kAttributes);
}

TEST_F(ConvertShapeFileTest, TargetNamingTheSourceFilesIsRefusedAndNothingIsTouched) {
    const std::string source = makeSource(SHPT_POLYGONZ, {LineShape(SHPT_POLYGONZ, 1)});
    const std::string before = sourceBytes(source);
    fs::create_directory(dir / "links");
    fs::create_hard_link(source + ".shx", dir / "links/hard.shx");
    fs::create_hard_link(source + ".dbf", dir / "links/table.dbf");
    // Windows lets only administrators make symbolic links (Wine nobody).
    std::error_code noSymlink;
    fs::create_symlink(source + ".shp", dir / "links/sym.shp", noSymlink);
#ifndef _WIN32
    ASSERT_FALSE(noSymlink) << noSymlink.message();
#endif

    struct Case {
        std::string target;
        std::string named;
    };
    std::vector<Case> cases = {
        {source, source + ".shp"},
        {source + ".shp", source + ".shp"},
        {dir / "./links/../src", dir / "./links/../src.shp"},
        {dir / "links/hard", dir / "links/hard.shx"},
        // Only the attribute file is shared.
        {dir / "links/table", dir / "links/table.dbf"},
    };
    if (!noSymlink)
        cases.push_back({dir / "links/sym", dir / "links/sym.shp"});
#ifdef _WIN32
    // Another letter case names the same files on Windows' file systems.
    cases.push_back({dir / "SRC", dir / "SRC.shp"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(ConvertAs(3, source, c.target), Lines{"出力ファイルが入力ファイルと同じです: " + c.named});
        EXPECT_EQ(sourceBytes(source), before);
    }
    EXPECT_EQ(dir.list(), (Lines{"links", "src.dbf", "src.shp", "src.shx"}));
    EXPECT_EQ(dir.list().size(), 4u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "links"), {}), noSymlink ? 2 : 3);
}

TEST_F(ConvertShapeFileTest, MissingAttributeFileThrowsAndLeavesNoTarget) {
    const std::string source = makeSource(SHPT_ARC, {LineShape(SHPT_ARC, 1)});
    fs::remove(source + ".dbf");
    // An earlier target of the same name survives a failed conversion.
    WriteBytes(dir / "out.shp", "old shp");
    WriteBytes(dir / "out.shx", "old shx");
    WriteBytes(dir / "out.dbf", "old dbf");

    const TargetShapeTypeGuard type(3);
    MemoryRunLog log;
    try {
        ConvertShapeFile(source, dir / "out", log);
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
        EXPECT_NE(std::string(e.what()).find(std::generic_category().message(ENOENT)), std::string::npos);
    }
    EXPECT_EQ(log.lines, Lines{"処理中..1件"});
    EXPECT_EQ(dir.list(), (Lines{"out.dbf", "out.shp", "out.shx", "src.shp", "src.shx"}));
    EXPECT_EQ(ReadBytes(dir / "out.shp"), "old shp");
    EXPECT_EQ(ReadBytes(dir / "out.dbf"), "old dbf");
}

TEST_F(ConvertShapeFileTest, SuccessfulConversionReplacesAnEarlierTarget) {
    const std::string source = makeSource(SHPT_ARC, {LineShape(SHPT_ARC, 1)});
    WriteBytes(dir / "out.shp", "old shp");
    WriteBytes(dir / "out.dbf", "old dbf that is longer than nothing");
    EXPECT_EQ(ConvertAs(3, source, dir / "out"), Done(1));
    EXPECT_EQ(ReadShapes(dir / "out").shapes.size(), 1u);
    EXPECT_EQ(ReadBytes(dir / "out.dbf"), kAttributes);
    EXPECT_EQ(dir.list(), (Lines{"out.dbf", "out.shp", "out.shx", "src.dbf", "src.shp", "src.shx"}));
}

TEST_F(ConvertShapeFileTest, AttributeFileNameFollowsTheExtensionRule) {
    const std::string source = makeSource(SHPT_POINT, {PointShape(SHPT_POINT, 1)}, "roads");
    // A base name that still carries ".shp", and a target with a dotted folder.
    fs::create_directory(dir / "v1.0");
    EXPECT_EQ(ConvertAs(1, source + ".shp", dir / "v1.0/out"), Done(1));
    EXPECT_EQ(ReadBytes(dir / "v1.0/out.dbf"), kAttributes);
    EXPECT_EQ(ConvertAs(1, source, dir / "v1.0/out2.shp"), Done(1));
    EXPECT_TRUE(fs::exists(dir / "v1.0/out2.shp"));
    EXPECT_EQ(ReadBytes(dir / "v1.0/out2.dbf"), kAttributes);
}

TEST_F(ConvertShapeFileTest, UpperCaseSourceFilesAreFoundAndTargetIsLowerCase) {
    const std::string upper = dir / "ROADS";
    WriteShapes(dir / "tmp", SHPT_ARCZ, {LineShape(SHPT_ARCZ, 1)});
    fs::rename(dir / "tmp.shp", upper + ".SHP");
    fs::rename(dir / "tmp.shx", upper + ".SHX");
    WriteBytes(upper + ".DBF", kAttributes);

    EXPECT_EQ(ConvertAs(3, upper, dir / "OUT"), Done(1));
    EXPECT_EQ(dir.list(), (Lines{"OUT.dbf", "OUT.shp", "OUT.shx", "ROADS.DBF", "ROADS.SHP", "ROADS.SHX"}));
    EXPECT_EQ(ReadBytes(dir / "OUT.dbf"), kAttributes);
}

TEST_F(ConvertShapeFileTest, ReadOnlySourceAttributeFileConverts) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a child process as another user (fork, setuid): POSIX only";
#endif
    const std::string source = makeSource(SHPT_ARC, {LineShape(SHPT_ARC, 1)});
    fs::permissions(source + ".dbf", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The child may run as another user, who needs write access to this folder to create the
    // target in it.
    fs::permissions(dir.path(), fs::perms::all);
    // As root, permission bits bind nobody: convert as an unprivileged user then.
    const Lines lines = RunInChild({.unprivileged = true}, [&](RunLog& log) {
        TargetShapeType = 3;
        ConvertShapeFile(source, dir / "out", log);
    });
    EXPECT_EQ(lines, Done(1));
    EXPECT_EQ(ReadBytes(dir / "out.dbf"), kAttributes);
}

TEST_F(ConvertShapeFileTest, FileSizeLimitFailsTheConversionAndLeavesNoFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a child process under a file size limit (fork, setrlimit): POSIX only";
#endif
    std::vector<Shape> shapes;
    // Each record has 2 parts of 25 points: 8 bytes of record header, 44 of type, box and counts,
    // 8 of part starts and 800 of coordinates, 860 in all. With 200 records and the header, the
    // 2-D .shp has 172,100 bytes.
    for (int i = 0; i < 200; ++i)
        shapes.push_back(LineShape(SHPT_POLYGONZ, i, 2, 25));
    const std::string source = makeSource(SHPT_POLYGONZ, shapes);
    // Replaces the small attribute file with one of 524,288 bytes, so that a limit of 262,144 lets
    // the .shp through and stops only the copy.
    WriteBytes(source + ".dbf", PseudoRandomBytes(512 * 1024));
    const std::string before = sourceBytes(source);
    const std::string target = dir / "out";

    struct Case {
        long limit;
        Lines expected;
    };
    // The two limits fail in different ways: a .shp that cannot be written is reported in the log,
    // while a failed attribute copy leaves the conversion as an exception.
    const Case cases[] = {
        // The .shp (about 170 KB in 2-D) cannot be written.
        {16 * 1024,
         {"処理中..200件", "..cannot write " + target,
          "「" + target + ".shp」は扱えるファイルの大きさの上限を超えるため、書き込めません。"}},
        // The pair fits, the attribute copy does not.
        {256 * 1024, {"処理中..200件", "exception: " + std::to_string(EFBIG)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const Lines lines = RunInChild({.fileSizeLimit = c.limit}, [&](RunLog& log) {
            TargetShapeType = 3;
            ConvertShapeFile(source, target, log);
        });
        EXPECT_EQ(lines, c.expected);
        // In the second case the geometry had already been written in full, and it must still be
        // gone: a target without its attributes may not remain.
        EXPECT_EQ(dir.list(), (Lines{"src.dbf", "src.shp", "src.shx"}));
        EXPECT_EQ(sourceBytes(source), before);
    }
}

// A dot in a set's name is part of the name: the set beside it whose name is cut at
// that dot is never read, nor the earlier set of such a name written over.
TEST_F(ConvertShapeFileTest, ADotInTheNameNeverPicksAnotherSet) {
    const TargetShapeTypeGuard type(0); // the inspections below set it
    struct Case {
        std::string stem;   // the source set's files: stem + ".shp", ...
        std::string given;  // the source as named
        std::string decoy;  // a set whose name the stem would be cut to
        std::string target; // the target as named
        std::string written;
        std::string spared; // an earlier set whose name the target would be cut to
    };
    const Case cases[] = {
        {"roads.v2", "roads.v2.shp", "roads", "out.v2", "out.v2", "out"},
        {"roads.v2", "roads.v2", "roads", "out.v2.shp", "out.v2", "out"},
        {"a.b.c", "a.b.c.SHP", "a.b", "t.2024.SHP", "t.2024", "t"},
        {".hidden", ".hidden.shp", "", ".out.shp", ".out", ""},
        {"道路.2024", "道路.2024", "道路", "道路.2024_2D", "道路.2024_2D", "道路"},
        {"x.", "x..shp", "x", "y.", "y.", "y"},
        {"roads_v1.2", "roads_v1.2.dbf", "roads_v1", "out_v1.2.shx", "out_v1.2", "out_v1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given + " -> " + c.target);
        TempDir here;
        WriteShapes(here / c.stem, SHPT_ARCZ, {LineShape(SHPT_ARCZ, 1)});
        WriteBytes(here / c.stem + ".dbf", kAttributes);
        WriteBytes(here / c.stem + ".prj", "the set's own projection");
        if (!c.decoy.empty()) {
            WriteShapes(here / c.decoy, SHPT_POINT, {PointShape(SHPT_POINT, 1), PointShape(SHPT_POINT, 2)});
            WriteBytes(here / c.decoy + ".dbf", "another set's table");
            WriteBytes(here / c.decoy + ".prj", "another set's projection");
        }
        if (!c.spared.empty())
            for (const char* extension : {".shp", ".shx", ".dbf", ".prj", ".qix"})
                WriteBytes(here / c.spared + extension, "an unrelated set");
        const Lines before = here.list();

        MemoryTypeList sources, targets;
        MemoryRunLog inspected;
        InspectSource(here / c.given, sources, targets, inspected);
        EXPECT_EQ(inspected.lines, Lines{});
        EXPECT_EQ(sources.text(), "SHPT_ARCZ");

        EXPECT_EQ(ConvertAs(SHPT_ARC, here / c.given, here / c.target), Done(1));
        const ReadBack written = ReadShapes(here / c.written);
        EXPECT_EQ(written.headerType, SHPT_ARC);
        EXPECT_EQ(written.shapes.size(), 1u);
        EXPECT_EQ(ReadBytes(here / c.written + ".dbf"), kAttributes);
        EXPECT_EQ(ReadBytes(here / c.written + ".prj"), "the set's own projection");
        Lines expected = before;
        for (const char* extension : {".dbf", ".prj", ".shp", ".shx"})
            expected.push_back(c.written + extension);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(here.list(), expected);
        if (!c.spared.empty()) {
            EXPECT_EQ(ReadBytes(here / c.spared + ".shp"), "an unrelated set");
        }
    }
}

// Where the folder tells letter cases apart, an old tool's "T.SHP" or "T.PRJ" is a
// file of the set T: after the commit one set answers to the name, and nothing of
// the earlier data (its coordinate system, its spatial index) stays beside it.
TEST_F(ConvertShapeFileTest, TheCommitReplacesEarlierFilesInAnyLetterCase) {
    if (os::FoldsCase(dir.path().string()))
        GTEST_SKIP() << "the folder ignores case: every spelling is the one file";
    struct Case {
        const char* what;
        Lines earlier; // "T" files, with bytes of their own
        bool sourceHasPrj;
        Lines asked; // what the question before replacing names first
        Lines after; // the target's files after 正常終了
    };
    const Case cases[] = {
        {"an old tool's set",
         {"T.SHP", "T.SHX", "T.DBF", "T.PRJ", "T.CPG", "T.QIX"},
         false,
         {"T.SHP"},
         {"T.dbf", "T.shp", "T.shx"}},
        {"both spellings",
         {"T.shp", "T.shx", "T.dbf", "T.SHP", "T.Dbf", "T.prj", "T.PRJ", "T.sbn"},
         true,
         {"T.shp"},
         {"T.dbf", "T.prj", "T.shp", "T.shx"}},
        {"the table alone", {"T.DBF"}, false, {"T.DBF"}, {"T.dbf", "T.shp", "T.shx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir here;
        WriteShapes(here / "src", SHPT_ARCZ, {LineShape(SHPT_ARCZ, 1)});
        WriteBytes(here / "src.dbf", kAttributes);
        if (c.sourceHasPrj)
            WriteBytes(here / "src.prj", "the source's projection");
        for (const std::string& name : c.earlier)
            WriteBytes(here / name, "earlier " + name);
        // Another set, named in another letter case: not T's.
        WriteBytes(here / "t.SHP", "another set");

        const std::vector<std::string> existing = batch::ExistingTargetFiles(here / "T");
        ASSERT_FALSE(existing.empty());
        EXPECT_EQ(existing.front(), here / c.asked.front());

        EXPECT_EQ(ConvertAs(SHPT_ARC, here / "src", here / "T"), Done(1));
        Lines expected = c.after;
        expected.insert(expected.end(), {"src.dbf", "src.shp", "src.shx", "t.SHP"});
        if (c.sourceHasPrj)
            expected.push_back("src.prj");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(here.list(), expected);
        EXPECT_EQ(ReadShapes(here / "T").headerType, SHPT_ARC);
        EXPECT_EQ(ReadBytes(here / "T.dbf"), kAttributes);
        if (c.sourceHasPrj) {
            EXPECT_EQ(ReadBytes(here / "T.prj"), "the source's projection");
        }
        EXPECT_EQ(ReadBytes(here / "t.SHP"), "another set");
    }
}

// Another program writes to a source while it is read: what was read would be a
// mixture of two states, so nothing is committed and an earlier target stays. A
// table that only grows is copied as large as it was, and a file put under a
// source's name leaves the one opened as it was: both convert what was opened.
TEST_F(ConvertShapeFileTest, ASourceThatChangesWhileItIsReadFails) {
    // Changes the source at its first report, a quarter of the way through the records.
    struct ChangeMidway : ConversionProgress {
        std::function<void()> change;
        bool advance(int, int) override {
            if (change)
                std::exchange(change, nullptr)();
            return true;
        }
        int intervalMs() const override { return 0; }
    };
    const auto rewriteInPlace = [](const std::string& path) {
        std::string bytes = ReadBytes(path);
        for (std::size_t i = bytes.size() / 2; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        std::fstream(path, std::ios::binary | std::ios::in | std::ios::out).write(bytes.data(), bytes.size());
    };
    const auto cut = [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 3); };
    const auto grow = [](const std::string& path) {
        std::ofstream(path, std::ios::binary | std::ios::app) << std::string(5000, 'g');
    };
    const auto putAnotherUnder = [](const std::string& path) {
        WriteBytes(path + "~", "another file");
        // Windows replaces no file held open: there the table opened keeps its name.
        std::error_code refused;
        fs::rename(path + "~", path, refused);
        if (refused)
            fs::remove(path + "~");
    };
    struct Case {
        const char* what;
        std::string file; // of the source
        std::function<void(const std::string&)> change;
        std::size_t tableSize;
        bool fails;
    };
    // The table copied beside the records is cut at the first report, which comes
    // at once; it is large enough that its copy cannot be done by then even on a
    // loaded machine (with 8 MiB, one run in about thirty was, and succeeded).
    const std::size_t small = 3000, alongside = AttributeCopy::kAlongsideFrom * 8;
    const Case cases[] = {
        {"table cut short", ".dbf", cut, small, true},
        {"table cut short while it is copied beside the records", ".dbf", cut, alongside, true},
        {"table rewritten in place", ".dbf", rewriteInPlace, small, true},
        {"projection rewritten in place", ".prj", rewriteInPlace, small, true},
        {"geometry rewritten during the record loop", ".shp", rewriteInPlace, small, true},
        {"geometry cut short during the record loop", ".shp", cut, small, true},
        {"table grown", ".dbf", grow, small, false},
        {"another table put under its name", ".dbf", putAnotherUnder, small, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir here;
        std::vector<Shape> shapes;
        for (int i = 0; i < 1000; ++i)
            shapes.push_back(LineShape(SHPT_ARCZ, i));
        WriteShapes(here / "src", SHPT_ARCZ, shapes);
        const std::string table = PseudoRandomBytes(c.tableSize, 3);
        WriteBytes(here / "src.dbf", table);
        WriteBytes(here / "src.prj", "PROJCS[\"JGD2011 / Japan Plane Rectangular CS IX\"]");
        const std::string projection = ReadBytes(here / "src.prj");
        WriteShapes(here / "out", SHPT_POINT, {PointShape(SHPT_POINT, 1)});
        WriteBytes(here / "out.dbf", "earlier table");
        std::map<std::string, std::string> earlier;
        for (const char* extension : {".shp", ".shx", ".dbf"})
            earlier[extension] = ReadBytes(here / "out" + extension);
        const Lines before = here.list();

        ChangeMidway progress;
        const std::string changed = here / "src" + c.file;
        progress.change = [&] { c.change(changed); };
        const Lines lines = ConvertAs(SHPT_ARC, here / "src", here / "out", &progress);

        EXPECT_FALSE(progress.change) << "never reported";
        if (c.fails) {
            EXPECT_EQ(lines.back(), "入力ファイル「" + changed +
                                        "」が変換中に変更されました。変換を中止しました"
                                        "（以前の出力ファイルは元のまま残っています）")
                << Join(lines);
            EXPECT_EQ(here.list(), before);
            for (const auto& [extension, bytes] : earlier)
                EXPECT_EQ(ReadBytes(here / "out" + extension), bytes) << extension;
        } else {
            EXPECT_EQ(lines.back(), "正常終了") << Join(lines);
            EXPECT_EQ(ReadShapes(here / "out").shapes.size(), shapes.size());
            EXPECT_TRUE(ReadBytes(here / "out.dbf") == table);
            EXPECT_EQ(ReadBytes(here / "out.prj"), projection);
        }
    }
}
