// The buffered shapelib hooks: what they write and read must be exactly what
// shapelib's own stdio hooks write and read, and no failure may stay in a buffer.

#include <gtest/gtest.h>

#include <shapefil.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "ShapeTypes.h"
#include "shapefile/ShapelibHooks.h"
#include "text/FailureReason.h"

namespace korvel {
namespace {

using test::MultiPointShape;
using test::NullShape;
using test::ReadBytes;
using test::TempDir;
using test::WriteShapes;

// One record to write. An empty `m` means the record carries no measures.
using Record = test::Shape;

// `parts` parts of `perPart` vertices; Z and M filled as the type can carry them.
Record Lines(int type, int parts, int perPart, double seed, bool measures = true) {
    Record r;
    r.type = type;
    for (int p = 0; p < parts; ++p) {
        r.partStarts.push_back(p * perPart);
        r.partTypes.push_back(type == SHPT_MULTIPATCH ? (p % 2 ? SHPP_OUTERRING : SHPP_TRISTRIP) : SHPP_RING);
        for (int v = 0; v < perPart; ++v) {
            const double t = seed + p * 10 + v * 0.5;
            r.x.push_back(t * 1.25);
            r.y.push_back(-t * 0.75);
            r.z.push_back(t * 3);
            if (measures)
                r.m.push_back(t - 100);
        }
    }
    if (!measures)
        r.m.clear();
    return r;
}

using Object = ShapeObject;
using test::MakeObject;

void ExpectSameObject(const SHPObject& want, const SHPObject& got, int index) {
    SCOPED_TRACE("record " + std::to_string(index));
    EXPECT_EQ(got.nSHPType, want.nSHPType);
    EXPECT_EQ(got.nShapeId, want.nShapeId);
    ASSERT_EQ(got.nParts, want.nParts);
    ASSERT_EQ(got.nVertices, want.nVertices);
    EXPECT_EQ(got.bMeasureIsUsed, want.bMeasureIsUsed);
    for (int p = 0; p < want.nParts; ++p) {
        EXPECT_EQ(got.panPartStart[p], want.panPartStart[p]);
        EXPECT_EQ(got.panPartType[p], want.panPartType[p]);
    }
    for (int v = 0; v < want.nVertices; ++v) {
        EXPECT_EQ(got.padfX[v], want.padfX[v]);
        EXPECT_EQ(got.padfY[v], want.padfY[v]);
        EXPECT_EQ(got.padfZ[v], want.padfZ[v]);
        EXPECT_EQ(got.padfM[v], want.padfM[v]);
    }
    EXPECT_EQ(got.dfXMin, want.dfXMin);
    EXPECT_EQ(got.dfYMax, want.dfYMax);
    EXPECT_EQ(got.dfZMin, want.dfZMin);
    EXPECT_EQ(got.dfMMax, want.dfMMax);
}

struct FileCase {
    const char* name;
    int fileType;
    std::vector<Record> records;
};

std::vector<FileCase> FileCases() {
    // 40,000 vertices with Z and M: one record larger than the 1 MiB buffer.
    Record huge = Lines(SHPT_POLYGONZ, 4, 10000, 3.5);
    return {
        {"no_records", SHPT_POLYGON, {}},
        {"points_with_nulls",
         SHPT_POINT,
         {MultiPointShape(SHPT_POINT, 1, 1), NullShape(), MultiPointShape(SHPT_POINT, 2, 1), NullShape(), NullShape(),
          MultiPointShape(SHPT_POINT, 3, 1)}},
        {"pointz_with_measures",
         SHPT_POINTZ,
         {MultiPointShape(SHPT_POINTZ, 4, 1), MultiPointShape(SHPT_POINTZ, 5, 1), NullShape()}},
        {"pointm", SHPT_POINTM, {NullShape(), MultiPointShape(SHPT_POINTM, 6, 1), MultiPointShape(SHPT_POINTM, 7, 1)}},
        {"multipart_arcz_with_and_without_m",
         SHPT_ARCZ,
         {Lines(SHPT_ARCZ, 3, 4, 1), NullShape(), Lines(SHPT_ARCZ, 2, 5, 2, false), Lines(SHPT_ARCZ, 1, 2, 3)}},
        {"multipart_polygonm",
         SHPT_POLYGONM,
         {Lines(SHPT_POLYGONM, 2, 5, 8), Lines(SHPT_POLYGONM, 5, 4, 9), NullShape()}},
        {"multipointz",
         SHPT_MULTIPOINTZ,
         {MultiPointShape(SHPT_MULTIPOINTZ, 1, 9), NullShape(), MultiPointShape(SHPT_MULTIPOINTZ, 2, 1)}},
        {"multipatch",
         SHPT_MULTIPATCH,
         {Lines(SHPT_MULTIPATCH, 4, 3, 5), NullShape(), Lines(SHPT_MULTIPATCH, 1, 3, 6)}},
        {"record_larger_than_buffer",
         SHPT_POLYGONZ,
         {Lines(SHPT_POLYGONZ, 1, 5, 1), huge, NullShape(), Lines(SHPT_POLYGONZ, 2, 4, 2), huge}},
    };
}

// Buffer sizes: the real one, and a tiny one that makes every record cross
// buffer boundaries at odd places.
const std::size_t kBufferSizes[] = {ShapelibHooks::kDefaultBufferSize, 7};

TEST(ShapelibHooksTest, WritesExactlyTheBytesOfShapelibsOwnHooks) {
    for (const FileCase& c : FileCases()) {
        for (const std::size_t bufferSize : kBufferSizes) {
            SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(bufferSize));
            TempDir dir;
            WriteShapes(dir / "plain", c.fileType, c.records, nullptr);
            ShapelibHooks io(bufferSize);
            WriteShapes(dir / "hooked", c.fileType, c.records, io.hooks());
            EXPECT_FALSE(io.failed()) << io.error();
            for (const char* ext : {".shp", ".shx"}) {
                const std::string want = ReadBytes(dir / (std::string("plain") + ext));
                const std::string got = ReadBytes(dir / (std::string("hooked") + ext));
                EXPECT_GE(want.size(), 100u) << ext;
                EXPECT_TRUE(got == want) << ext << ": " << got.size() << " bytes, expected " << want.size();
            }
        }
    }
}

TEST(ShapelibHooksTest, ReadsEveryRecordAsShapelibsOwnHooksDoInAnyOrder) {
    for (const FileCase& c : FileCases()) {
        TempDir dir;
        const std::string base = dir / "source";
        WriteShapes(base, c.fileType, c.records, nullptr);
        const int n = static_cast<int>(c.records.size());
        // Forward as a conversion reads, then backwards, then jumping about.
        std::vector<int> order;
        for (int i = 0; i < n; ++i)
            order.push_back(i);
        for (int i = n - 1; i >= 0; --i)
            order.push_back(i);
        for (int i = 0; i < n; ++i)
            order.push_back((i * 7 + 3) % n);

        SHPHandle plain = SHPOpen(base.c_str(), "rb");
        ASSERT_NE(plain, nullptr);
        for (const std::size_t bufferSize : kBufferSizes) {
            SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(bufferSize));
            ShapelibHooks io(bufferSize);
            SHPHandle hooked = SHPOpenLL(base.c_str(), "rb", io.hooks());
            ASSERT_NE(hooked, nullptr) << io.lastMessage();
            int count = -1, type = -1;
            double lower[4], upper[4], wantLower[4], wantUpper[4];
            SHPGetInfo(hooked, &count, &type, lower, upper);
            SHPGetInfo(plain, nullptr, nullptr, wantLower, wantUpper);
            EXPECT_EQ(count, n);
            EXPECT_EQ(type, c.fileType);
            for (int d = 0; d < 4; ++d) {
                EXPECT_EQ(lower[d], wantLower[d]);
                EXPECT_EQ(upper[d], wantUpper[d]);
            }
            for (const int i : order) {
                Object want(SHPReadObject(plain, i));
                Object got(SHPReadObject(hooked, i));
                ASSERT_NE(want, nullptr);
                ASSERT_NE(got, nullptr) << "record " << i << ": " << io.lastMessage();
                ExpectSameObject(*want, *got, i);
            }
            SHPClose(hooked);
            EXPECT_FALSE(io.failed()) << io.error();
        }
        SHPClose(plain);
    }
}

// What must fail, and the errno it must leave, when writing to a full disk.
TEST(ShapelibHooksTest, FullDiskFailsAtTheCallThatReachesTheDisk) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    struct Case {
        const char* name;
        std::size_t bytes;
        bool flushFirst;
        bool writeFails; // the write itself, not a later flush or close
    };
    const Case cases[] = {
        {"small write, caught at close", 100, false, false},
        {"small write, caught at flush", 100, true, false},
        {"write of a whole buffer", ShapelibHooks::kDefaultBufferSize, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapelibHooks io;
        SAHooks& h = *io.hooks();
        SAFile f = h.FOpen("/dev/full", "wb");
        ASSERT_NE(f, nullptr);
        std::vector<char> data(c.bytes, 'x');
        const SAOffset written = h.FWrite(data.data(), 1, data.size(), f);
        EXPECT_EQ(written, c.writeFails ? 0u : data.size());
        EXPECT_EQ(io.failed(), c.writeFails);
        if (c.flushFirst) {
            EXPECT_NE(h.FFlush(f), 0);
            EXPECT_TRUE(io.failed());
        }
        EXPECT_NE(h.FClose(f), 0);
        EXPECT_TRUE(io.failed());
        EXPECT_EQ(io.error(), ENOSPC);
    }
}

// Every file reports to the same ShapelibHooks; a later failure of another file
// leaves the first one standing.
TEST(ShapelibHooksTest, TheFirstFailureOfAnyFileStays) {
#ifndef __linux__
    GTEST_SKIP() << "needs a directory that opens for reading and /dev/full";
#else
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    ShapelibHooks io;
    SAHooks& h = *io.hooks();
    SAFile directory = h.FOpen(dir.path().c_str(), "rb");
    ASSERT_NE(directory, nullptr);
    char byte = 'x';
    EXPECT_EQ(h.FRead(&byte, 1, 1, directory), 0u);
    EXPECT_EQ(h.FClose(directory), 0);
    SAFile full = h.FOpen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(h.FWrite(&byte, 1, 1, full), 1u);
    EXPECT_NE(h.FClose(full), 0);
    EXPECT_TRUE(io.failed());
    EXPECT_EQ(io.error(), EISDIR);
#endif
}

// SAOffset is unsigned: a step back from the current position or the end comes in
// as a large value and must still move back.
TEST(ShapelibHooksTest, NegativeOffsetsMoveBack) {
    struct Case {
        long offset;
        int whence;
        SAOffset position;
        char next;
    };
    const Case cases[] = {{-2, SEEK_END, 4, 'e'}, {-3, SEEK_CUR, 2, 'c'}, {-6, SEEK_END, 0, 'a'}};
    TempDir dir;
    test::WriteBytes(dir / "six.bin", "abcdef");
    ShapelibHooks io;
    SAHooks& h = *io.hooks();
    SAFile f = h.FOpen((dir / "six.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char bytes[5];
    ASSERT_EQ(h.FRead(bytes, 1, 5, f), 5u);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + (c.whence == SEEK_END ? " from the end" : " from here"));
        ASSERT_EQ(h.FSeek(f, static_cast<SAOffset>(c.offset), c.whence), 0u);
        EXPECT_EQ(h.FTell(f), c.position);
        char next = 0;
        ASSERT_EQ(h.FRead(&next, 1, 1, f), 1u);
        EXPECT_EQ(next, c.next);
    }
    EXPECT_EQ(h.FClose(f), 0);
    EXPECT_FALSE(io.failed());
}

// shapelib's SHPClose returns nothing: the failing flush of its last records and
// header must still show in failed().
TEST(ShapelibHooksTest, ShapeFileOnAFullDiskFailsThoughSHPCloseSaysNothing) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    std::filesystem::create_symlink("/dev/full", dir / "full.shp");
    ShapelibHooks io;
    SHPHandle h = SHPCreateLL((dir / "full").c_str(), SHPT_ARC, io.hooks());
    ASSERT_NE(h, nullptr) << io.lastMessage();
    const Object line = MakeObject(Lines(SHPT_ARC, 2, 3, 1));
    for (int i = 0; i < 3; ++i)
        SHPWriteObject(h, -1, line.get());
    SHPClose(h);
    EXPECT_TRUE(io.failed());
    EXPECT_EQ(io.error(), ENOSPC);
}

TEST(ShapelibHooksTest, ReadAndSeekFailuresAreRecorded) {
    TempDir dir;
    {
#ifdef __linux__
        // A directory opens for reading here, but cannot be read.
        ShapelibHooks io;
        SAFile f = io.hooks()->FOpen(dir.path().c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char byte;
        EXPECT_EQ(io.hooks()->FRead(&byte, 1, 1, f), 0u);
        EXPECT_TRUE(io.failed());
        EXPECT_EQ(io.error(), EISDIR);
        io.hooks()->FClose(f);
#endif
    }
    {
        test::WriteBytes(dir / "short.bin", "abc");
        ShapelibHooks io;
        SAFile f = io.hooks()->FOpen((dir / "short.bin").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char bytes[8];
        // Reading past the end is no failure: shapelib checks the count itself.
        EXPECT_EQ(io.hooks()->FRead(bytes, 1, sizeof bytes, f), 3u);
        EXPECT_FALSE(io.failed());
        EXPECT_NE(io.hooks()->FSeek(f, static_cast<SAOffset>(-10L), SEEK_CUR), 0u);
        EXPECT_TRUE(io.failed());
        EXPECT_EQ(io.error(), EINVAL);
        io.hooks()->FClose(f);
    }
}

// The conversion reads through the hooks, and point files in shapelib's fast read
// mode: its output must be what the plain record loop over shapelib's own hooks
// writes, also where the target has Z or M that the source lacks.
TEST(ShapelibHooksTest, ConversionWritesWhatThePlainRecordLoopWrites) {
    struct Case {
        const char* name;
        int sourceType;
        int target;
        std::vector<Record> records;
    };
    const std::vector<Case> cases = {
        {"pointz_to_point",
         SHPT_POINTZ,
         SHPT_POINT,
         {MultiPointShape(SHPT_POINTZ, 1, 1), NullShape(), MultiPointShape(SHPT_POINTZ, 2, 1)}},
        {"point_to_pointz",
         SHPT_POINT,
         SHPT_POINTZ,
         {MultiPointShape(SHPT_POINT, 3, 1), NullShape(), MultiPointShape(SHPT_POINT, 4, 1)}},
        {"pointm_to_pointm",
         SHPT_POINTM,
         SHPT_POINTM,
         {NullShape(), MultiPointShape(SHPT_POINTM, 5, 1), MultiPointShape(SHPT_POINTM, 6, 1)}},
        {"polygonz_without_m_to_arc",
         SHPT_POLYGONZ,
         SHPT_ARC,
         {Lines(SHPT_POLYGONZ, 2, 4, 1, false), NullShape(), Lines(SHPT_POLYGONZ, 1, 5, 2, false)}},
        {"arcm_to_arcz", SHPT_ARCM, SHPT_ARCZ, {Lines(SHPT_ARCM, 3, 2, 7), Lines(SHPT_ARCM, 1, 4, 8)}},
    };
    const std::int32_t saved = TargetShapeType;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string source = dir / "source";
        WriteShapes(source, c.sourceType, c.records, nullptr);
        test::WriteBytes(source + ".dbf", "attributes");

        // The plain loop: every record retyped, null records kept null.
        SHPHandle in = SHPOpen(source.c_str(), "rb");
        SHPHandle out = SHPCreate((dir / "plain").c_str(), c.target);
        ASSERT_TRUE(in && out);
        for (int i = 0; i < static_cast<int>(c.records.size()); ++i) {
            Object o(SHPReadObject(in, i));
            ASSERT_NE(o, nullptr);
            if (o->nSHPType == SHPT_NULL)
                o.reset(SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr));
            else
                o->nSHPType = c.target;
            ASSERT_GE(SHPWriteObject(out, -1, o.get()), 0);
        }
        SHPClose(in);
        SHPClose(out);

        TargetShapeType = c.target;
        test::MemoryRunLog log;
        ConvertShapeFile(source, dir / "converted", log);
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.back(), "正常終了");
        for (const char* ext : {".shp", ".shx"})
            EXPECT_TRUE(ReadBytes(dir / (std::string("converted") + ext)) ==
                        ReadBytes(dir / (std::string("plain") + ext)))
                << ext;
    }
    TargetShapeType = saved;
}

} // namespace

// Offsets in a shape file are 32-bit counts of 16-bit words: shapelib refuses a
// record that would take the .shp past 4 GB, and says so only in a message. That
// message is what the reason line is made from. A header that claims a file of
// nearly 4 GB stands in for the 4 GB written before.
TEST(ShapelibHooksTest, ShapelibsSizeLimitBecomesTheJapaneseReason) {
    TempDir dir;
    WriteShapes(dir / "big", SHPT_POINT, {test::PointShape(SHPT_POINT, 1)});
    test::PatchBytes(dir / "big.shp", 24, test::BigEndian32(0x7FFFFFFF)); // file length in words
    ShapelibHooks io;
    SHPHandle h = SHPOpenLL((dir / "big").c_str(), "r+b", io.hooks());
    ASSERT_NE(h, nullptr) << io.lastMessage();
    const Object point = MakeObject(test::PointShape(SHPT_POINT, 2));
    EXPECT_LT(SHPWriteObject(h, -1, point.get()), 0);
    SHPClose(h);
    EXPECT_FALSE(io.failed()); // nothing failed to be written: the record was refused
    EXPECT_EQ(ShapeFileFailureReason(io, [](const std::string& path) { return path + " (shown)"; }),
              "シェープファイルは 4 GB を超えられないため、「" + (dir / "big.shp") +
                  " (shown)」をこれ以上書き込めません。");
}

// A run writes under working names and shows the user the final ones, but a name
// that was in the way of a new file (taken after the run swept its working names)
// is shown as it is: that is the file the user has to look at.
TEST(ShapelibHooksTest, ANameInTheWayOfANewFileIsShownAsItIs) {
    TempDir dir;
    const auto shown = [](const std::string& path) { return path + " (shown)"; };
    test::WriteBytes(dir / "taken.shp", "planted");
    ShapelibHooks planted(ShapelibHooks::kDefaultBufferSize, ShapelibHooks::Files::New);
    EXPECT_EQ(SHPCreateLL((dir / "taken").c_str(), SHPT_POINT, planted.hooks()), nullptr);
    const auto reason = ShapeFileFailureReason(planted, shown);
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("「" + (dir / "taken.shp") + "」"), std::string::npos) << *reason;
    // Any other failure to make it names the final file.
    ShapelibHooks missing(ShapelibHooks::kDefaultBufferSize, ShapelibHooks::Files::New);
    EXPECT_EQ(SHPCreateLL((dir / "no-folder/x").c_str(), SHPT_POINT, missing.hooks()), nullptr);
    const auto elsewhere = ShapeFileFailureReason(missing, shown);
    ASSERT_TRUE(elsewhere);
    EXPECT_NE(elsewhere->find("x.shp (shown)"), std::string::npos) << *elsewhere;
}

// A source's hooks may be kept open past newer ones (a look whose set stays open
// for the conversion after it) and go first: the newest stays the one its thread's
// files report to, with the rules it was made with (new files only, here).
TEST(ShapelibHooksTest, AnOlderInstanceGoneFirstLeavesTheNewestCurrent) {
    TempDir dir;
    WriteShapes(dir / "src", SHPT_POINT, {test::PointShape(SHPT_POINT, 1)});
    auto older = std::make_unique<ShapelibHooks>(ShapelibHooks::kDefaultBufferSize, ShapelibHooks::Files::RegularOnly);
    SHPHandle source = SHPOpenLL((dir / "src").c_str(), "rb", older->hooks());
    ASSERT_NE(source, nullptr);
    ShapelibHooks newer(ShapelibHooks::kDefaultBufferSize, ShapelibHooks::Files::New);
    SHPClose(source);
    older.reset();
    test::WriteBytes(dir / "taken.shp", "planted");
    EXPECT_EQ(SHPCreateLL((dir / "taken").c_str(), SHPT_POINT, newer.hooks()), nullptr);
    EXPECT_EQ(newer.openError(), EEXIST);
    SHPHandle made = SHPCreateLL((dir / "made").c_str(), SHPT_POINT, newer.hooks());
    ASSERT_NE(made, nullptr);
    SHPClose(made);
    ASSERT_FALSE(newer.openedPaths().empty());
    EXPECT_EQ(newer.openedPaths().front(), dir / "made.shp");
}

// The files of a source open as regular files only, also when a name was swapped
// for a pipe after the set was looked at: refused at once, with ESPIPE kept for the
// reason. In a child process: the fault would be to wait for a writer.
TEST(ShapelibHooksTest, SourceHooksRefuseAPipeWithoutWaiting) {
#ifdef _WIN32
    GTEST_SKIP() << "a FIFO in a child process (fork): POSIX only";
#endif
    TempDir dir;
    ASSERT_TRUE(test::MakeFifo(dir / "pipe.shp"));
    const auto lines = test::RunInChild({.timeoutSeconds = 5}, [&](RunLog& log) {
        ShapelibHooks io(ShapelibHooks::kDefaultBufferSize, ShapelibHooks::Files::RegularOnly);
        SAFile f = io.hooks()->FOpen((dir / "pipe.shp").c_str(), "rb");
        log.append(f ? "opened" : std::to_string(io.openError()) + " " + io.openFailedPath());
        if (f)
            io.hooks()->FClose(f);
    });
    EXPECT_EQ(lines, std::vector<std::string>{std::to_string(ESPIPE) + " " + (dir / "pipe.shp")});
}

} // namespace korvel
