// Broken and hostile sources, and targets that cannot be written: every case ends
// in a clear run-log line or error, never touches the source and leaves no files.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "InspectSource.h"
#include "ShapeTypes.h"

using namespace korvel;
using namespace korvel::test;
namespace fs = std::filesystem;

namespace {

// "<dir>/src": one arc and an attribute table of 3000 bytes.
std::string WriteArcSource(const TempDir& dir) {
    // The table is pseudo-random bytes, not a real dBASE file, so a conversion of this source has
    // to treat the attribute file as plain bytes.
    const std::string src = dir / "src";
    WriteShapes(src, SHPT_ARC, {LineShape(SHPT_ARC, 1)});
    WriteBytes(src + ".dbf", PseudoRandomBytes(3000));
    return src;
}

// One way to break the source and what must come of it. An empty writtenTypes means that no target
// may exist at all, which differs from a target holding empty records: those are listed as 0.
struct Case {
    const char* name;
    // Breaks the valid source "<dir>/src" (an ArcZ file of three records).
    std::function<void(const std::string& base)> breakSource;
    // Lines of InspectSource and then ConvertShapeFile (to target "<dir>/out", code 3);
    // "{src}" and "{out}" stand for the two base names.
    Lines expected;
    // The record types of the written target, when one is written.
    std::vector<int> writtenTypes;
};

// Changes one record's type in the .shp and leaves the file headers alone, so the record disagrees
// with its own file. The index tells where to patch: its 8-byte entries start at byte 100, so
// record 1 is looked up at byte 108. A first record right behind the 100-byte .shp header has
// offset 50 words, and 50 * 2 + 8 = 108 is where its type starts. The index must hold the record.
void SetRecordType(const std::string& base, int record, std::int32_t type) {
    const std::int32_t offset = ReadInt32LE(base + ".shx", 100 + 8 * record);
    // .shx offsets are big-endian 16-bit words; the record's type follows its 8-byte header.
    const auto bigEndian = static_cast<std::uint32_t>(__builtin_bswap32(static_cast<std::uint32_t>(offset)));
    // Unlike the offsets, the type is stored little-endian, lowest byte first: 77 becomes 4D 00 00
    // 00.
    const std::string le{static_cast<char>(type), static_cast<char>(type >> 8), static_cast<char>(type >> 16),
                         static_cast<char>(type >> 24)};
    PatchBytes(base + ".shp", bigEndian * 2 + 8, le);
}

// The part count of an arc record; its vertices stay where they are.
void SetPartCount(const std::string& base, int record, std::int32_t parts) {
    const std::int32_t offset = ReadInt32LE(base + ".shx", 100 + 8 * record);
    // The entry is big-endian but was read as little-endian, so it is swapped back: an offset of
    // 50 is read as 0x32000000 and becomes 50 again.
    const auto bigEndian = static_cast<std::uint32_t>(__builtin_bswap32(static_cast<std::uint32_t>(offset)));
    const std::string le{static_cast<char>(parts), static_cast<char>(parts >> 8), static_cast<char>(parts >> 16),
                         static_cast<char>(parts >> 24)};
    // In an arc record the part count follows the 4-byte type and the 32-byte bounding box, hence
    // 36. For a record at word 50 that is byte 50 * 2 + 8 + 36 = 144.
    PatchBytes(base + ".shp", bigEndian * 2 + 8 + 36, le);
}

void Truncate(const std::string& path, std::uintmax_t size) { fs::resize_file(path, size); }

// A source that cannot be opened gives its lines twice, once from the inspection and once from the
// conversion. Record numbers in the lines count from 0, so レコード 2 is the third and last. A record
// that cannot be converted keeps its place as an empty one, as in {3, 0, 3}; dropping it would
// shift the later records against the rows of the attribute table.
const Case kCases[] = {
    {"shx missing",
     [](const std::string& b) { fs::remove(b + ".shx"); },
     {"..cannot open {src}", "「{src}.shx」が見つかりません。", "..cannot open {src}",
      "「{src}.shx」が見つかりません。"},
     {}},
    {"shp missing",
     [](const std::string& b) { fs::remove(b + ".shp"); },
     {"..cannot open {src}", "「{src}.shp」が見つかりません。", "..cannot open {src}",
      "「{src}.shp」が見つかりません。"},
     {}},
    {"shx shorter than its header claims",
     [](const std::string& b) { Truncate(b + ".shx", 100 + 8); },
     {"..cannot open {src}", "..cannot open {src}"},
     {}},
    {"shx cut inside its header",
     [](const std::string& b) { Truncate(b + ".shx", 60); },
     {"..cannot open {src}", "..cannot open {src}"},
     {}},
    {"absurd record count",
     [](const std::string& b) { PatchBytes(b + ".shx", 24, BigEndian32(0x7FFFFFF0)); },
     {"..cannot open {src}", "..cannot open {src}"},
     {}},
    {"negative record count",
     [](const std::string& b) { PatchBytes(b + ".shx", 24, BigEndian32(-8)); },
     {"..cannot open {src}", "..cannot open {src}"},
     {}},
    {"shp truncated: last records past its end",
     [](const std::string& b) { Truncate(b + ".shp", fs::file_size(b + ".shp") - 40); },
     {"処理中..3件", "レコード 2 を読み込めません（空のレコードを書き込みました）",
      "終了: 読み込めないレコード 1 件を空のレコードにしました"},
     {3, 3, 0}},
    {"header with an unnamed type",
     [](const std::string& b) {
         // The explicit length of 4 keeps the zero bytes, at which a plain literal would end. Both
         // headers are patched so that they still agree with each other.
         PatchBytes(b + ".shp", 32, std::string("\x09\0\0\0", 4));
         PatchBytes(b + ".shx", 32, std::string("\x09\0\0\0", 4));
     },
     {"入力ファイルのタイプ 9 を SHPT_ARC に変換することはできません"},
     {}},
    {"record of another family",
     [](const std::string& b) { SetRecordType(b, 1, SHPT_MULTIPOINT); },
     {"処理中..3件", "レコード 1 のタイプ SHPT_MULTIPOINT は SHPT_ARC にできません（空のレコードを書き込みました）",
      "終了: 変換できないレコード 1 件を空のレコードにしました"},
     {3, 0, 3}},
    {"record of a related type is kept",
     [](const std::string& b) { SetRecordType(b, 1, SHPT_POLYGONZ); },
     {"処理中..3件", "正常終了"},
     {3, 3, 3}},
    {"arc record with vertices but no part",
     [](const std::string& b) { SetPartCount(b, 1, 0); },
     {"処理中..3件", "レコード 1 にはパートがありません（空のレコードを書き込みました）",
      "終了: 変換できないレコード 1 件を空のレコードにしました"},
     {3, 0, 3}},
    {"record of an unnamed type",
     [](const std::string& b) { SetRecordType(b, 0, 77); },
     {"処理中..3件", "レコード 0 のタイプ 77 は SHPT_ARC にできません（空のレコードを書き込みました）",
      "終了: 変換できないレコード 1 件を空のレコードにしました"},
     {0, 3, 3}},
};

} // namespace

// Each case gets a fresh folder with a valid source, breaks it, and only then records the folder's
// names and bytes. Inspection and conversion then run one after the other into one log, which is
// compared as a whole, so an extra or missing line fails too.
TEST(HostileSource, EveryBrokenSourceEndsInAClearLineAndStaysUntouched) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string src = dir / "src";
        const std::string out = dir / "out";
        WriteShapes(src, SHPT_ARCZ, {LineShape(SHPT_ARCZ, 1), LineShape(SHPT_ARCZ, 2, 1, 4), LineShape(SHPT_ARCZ, 3)});
        WriteBytes(src + ".dbf", PseudoRandomBytes(3000));
        c.breakSource(src);
        // Taken after the break, since a case may have removed a file that must not be looked for
        // later.
        const Lines before = dir.list();
        std::string bytes;
        for (const std::string& name : before)
            bytes += ReadBytes(dir / name);

        MemoryTypeList sources, targets;
        MemoryRunLog log;
        InspectSource(src, sources, targets, log);
        // Set after the inspection, so that every case converts to the same type whatever the
        // inspection made of the broken source.
        TargetShapeType = 3; // as after an inspection of an arc file
        ConvertShapeFile(src, out, log);
        // The setting is global; without the reset, later tests in this process would start with
        // it.
        TargetShapeType = 0;

        Lines expected;
        for (const std::string& line : c.expected)
            expected.push_back(ExpandPaths(line, src, out));
        EXPECT_EQ(log.lines, expected);

        // Reads the names listed before the run, because a successful conversion adds its own
        // files to the folder.
        std::string after;
        for (const std::string& name : before)
            after += ReadBytes(dir / name);
        EXPECT_EQ(after, bytes) << "the source changed";

        const ReadBack written = ReadShapes(out);
        if (c.writtenTypes.empty()) {
            // Comparing the whole listing also catches temporary files, not just a half-written
            // target.
            EXPECT_EQ(dir.list(), before) << "files were left behind";
        } else {
            ASSERT_TRUE(written.opened);
            std::vector<int> types;
            for (const Shape& s : written.shapes)
                types.push_back(s.type);
            EXPECT_EQ(types, c.writtenTypes);
            // The table is copied unchanged even when records were emptied, so rows and records
            // still match by position.
            EXPECT_EQ(ReadBytes(out + ".dbf"), ReadBytes(src + ".dbf"));
        }
    }
}

TEST(HostileSource, TargetFolderWithoutWriteRightIsReportedAndLeftEmpty) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a child process as another user (fork, setuid): POSIX only";
#endif
    TempDir dir;
    const std::string src = WriteArcSource(dir);
    fs::create_directory(dir / "locked");
    // Reading and entering stay allowed and only writing is withheld, so the failure comes from
    // creating the target and not from reaching the folder.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // The child runs as another user and must get through the enclosing folder to the source and
    // to the locked folder.
    fs::permissions(dir.path(), fs::perms::all);

    // A folder the user may not write to.
    const Lines lines = RunInChild({.unprivileged = true}, [&](RunLog& log) {
        // Set inside the child, whose memory is its own, so nothing has to be reset here.
        TargetShapeType = 3;
        ConvertShapeFile(src, dir / "locked/out", log);
    });
    EXPECT_EQ(lines, (Lines{"..cannot create " + (dir / "locked/out"),
                            "「" + (dir / "locked/out.shp") + "」にアクセスする権限がありません。"}));
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

TEST(HostileSource, UnreadableAttributeFileFailsWithItsErrorAndLeavesNothing) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a child process as another user (fork, setuid): POSIX only";
#endif
    TempDir dir;
    const std::string src = WriteArcSource(dir);
    // With no permission bits left, an unprivileged user cannot open the table, while the .shp and
    // .shx stay readable. The child must be unprivileged because root would ignore the bits.
    fs::permissions(src + ".dbf", fs::perms::none);
    fs::permissions(dir.path(), fs::perms::all);

    const Lines lines = RunInChild({.unprivileged = true}, [&](RunLog& log) {
        TargetShapeType = 3;
        ConvertShapeFile(src, dir / "out", log);
    });
    // The progress line comes first: the record is processed before the table's error ends the
    // run, so there is already output to clean up.
    EXPECT_EQ(lines, (Lines{"処理中..1件", "exception: " + std::to_string(EACCES)}));
    EXPECT_EQ(dir.list(), (Lines{"src.dbf", "src.shp", "src.shx"}));
}

// Anything but a regular file under a name of the set is refused at once, with its
// reason, by the inspection and the conversion alike, and nothing is written. In a
// child process: the fault would be to wait for ever (a pipe nobody writes to) or
// to read without end (a device).
TEST(HostileSource, ANameOfTheSetThatIsNoRegularFileIsRefusedAtOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "a FIFO and devices in a child process (fork): POSIX only";
#endif
    struct Kind {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* reason; // after 「path」
    };
    // Must outlive the array below, whose entries point into this string. It starts with the
    // closing bracket because the path is put in front of it.
    const std::string notRegular =
        "」は通常のファイルではありません（名前付きパイプやデバイスなど）。読み込めるのは通常のファイルだけです。";
    const Kind kinds[] = {
        {"named pipe", [](const std::string& p) { ASSERT_TRUE(MakeFifo(p)); }, notRegular.c_str()},
        {"/dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, notRegular.c_str()},
        {"/dev/null", [](const std::string& p) { fs::create_symlink("/dev/null", p); }, notRegular.c_str()},
        {"folder", [](const std::string& p) { fs::create_directory(p); }, "」はファイルではなくフォルダです。"},
    };
    for (const std::string extension : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + " as " + extension);
            TempDir dir;
            const std::string src = dir / "src";
            WriteShapes(src, SHPT_ARC, {LineShape(SHPT_ARC, 1)});
            WriteBytes(src + ".dbf", "table");
            // The source has no .prj or .cpg; removing a missing file is no error, so one line
            // serves all five extensions.
            fs::remove(src + extension);
            kind.make(src + extension);
            // Only names are compared here, as reading the bytes of a pipe or of /dev/zero might
            // never end.
            const Lines before = dir.list();

            const auto start = std::chrono::steady_clock::now();
            // The time limit is for a child that hangs; a refusal is held to the stricter bound of
            // one second below.
            const Lines lines = RunInChild({.timeoutSeconds = 5}, [&](RunLog& log) {
                MemoryTypeList sources, targets;
                InspectSource(src, sources, targets, log);
                TargetShapeType = SHPT_ARCZ;
                ConvertShapeFile(src, dir / "out", log);
            });
            const auto elapsed = std::chrono::steady_clock::now() - start;

            const std::string reason = "「" + src + extension + kind.reason;
            // Even an unusable .prj or .cpg refuses the whole source, in both steps.
            EXPECT_EQ(lines, (Lines{"..cannot open " + src, reason, "..cannot open " + src, reason}));
            EXPECT_LT(elapsed, std::chrono::seconds(1));
            EXPECT_EQ(dir.list(), before);
        }
    }
}
