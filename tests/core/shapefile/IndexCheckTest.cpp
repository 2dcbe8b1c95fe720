/*
 * Checks that an index file is believed only when it is at least as long as its own header says.
 * The first two tests write zero-filled .shx files, patch the big-endian length at byte 24 and ask
 * IndexClaimFitsFile directly. The last one runs InspectSource and then ConvertShapeFile on a set
 * with an inflated claim, and compares log lines, memory growth and the files left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConvertShapeFile.h"
#include "InspectSource.h"
#include "ShapeTypes.h"

#include "Fixtures.h"
#include "shapefile/IndexCheck.h"
#include "shapefile/ShapeSet.h"

using namespace korvel;
using namespace korvel::test;

TEST(IndexCheck, IndexMustHoldWhatItsHeaderClaims) {
    struct Case {
        const char* name;
        std::size_t size;        // bytes of the .shx
        std::int32_t claimWords; // the header's file length, 16-bit words
        bool fits;
    };
    // Lengths count 16-bit words: a 100-byte header plus three 8-byte entries is 124 bytes, or 62
    // words, so a claim of 66 words (132 bytes) is one entry too long.
    const Case cases[] = {
        {"empty layer", 100, 50, true},
        {"three records", 124, 62, true},
        {"claims fewer than it holds", 124, 50, true},
        {"claims one record more", 124, 66, false},
        {"claims 256 M records", 108, 50 + 4 * 256000000, false},
        {"negative claim", 124, -8, false},
        {"cut inside the header", 60, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string bytes(c.size, '\0');
        // The cut keeps the replacement from lengthening a file that ends inside this field; sizes
        // below 24 would make replace throw.
        bytes.replace(24, 4, BigEndian32(c.claimWords).substr(0, std::min<std::size_t>(4, c.size - 24)));
        WriteBytes(dir / "layer.shx", bytes.substr(0, c.size));
        EXPECT_EQ(IndexClaimFitsFile(ShapeSet::Source(dir / "layer").indexFile), c.fits);
        EXPECT_EQ(IndexClaimFitsFile(ShapeSet::Source(dir / "layer.shp").indexFile), c.fits);
    }
}

TEST(IndexCheck, UpperCaseIndexIsFoundAndMissingIndexIsLeftToShapelib) {
    TempDir dir;
    std::string bytes(124, '\0');
    bytes.replace(24, 4, BigEndian32(1000));
    WriteBytes(dir / "ROADS.SHX", bytes);
    // 1000 words are 2000 bytes against 124, so false also proves that ROADS.SHX was found: an
    // absent index gives true.
    EXPECT_FALSE(IndexClaimFitsFile(ShapeSet::Source(dir / "ROADS").indexFile));
    EXPECT_TRUE(IndexClaimFitsFile(ShapeSet::Source(dir / "missing").indexFile));
}

namespace {

// Peak virtual memory of this process, in MiB.
long PeakMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmPeak:", 0) == 0)
            return std::stol(line.substr(7)) / 1024;
    return -1;
}

} // namespace

// For an index that claims a million records shapelib 1.5 reserves 16 MB before it
// finds the file short (beyond that count it trims the claim to the file's size).
TEST(IndexCheck, OversizedClaimIsRefusedBeforeAnyMemoryIsReserved) {
#ifdef _WIN32
    GTEST_SKIP() << "measures the peak memory of a child process (fork, /proc): POSIX only";
#endif
    TempDir dir;
    WriteShapes(dir / "src", SHPT_POINT, {PointShape(SHPT_POINT, 1)});
    WriteBytes(dir / "src.dbf", "table");
    // One real record, but a claim of 8,000,100 bytes.
    PatchBytes(dir / "src.shx", 24, BigEndian32(50 + 4 * 1000000));

    // In a child: the peak of this process is what it is.
    const std::vector<std::string> lines = RunInChild({}, [&](RunLog& log) {
        // VmPeak never falls, so an earlier high peak would hide growth.
        const long before = PeakMiB();
        MemoryTypeList sources, targets;
        InspectSource(dir / "src", sources, targets, log);
        TargetShapeType = SHPT_POINT;
        ConvertShapeFile(dir / "src", dir / "out", log);
        log.append("peak grew by " + std::string(PeakMiB() - before < 8 ? "little" : "megabytes"));
    });
    const std::string cannotOpen = "..cannot open " + (dir / "src");
    // One refusal comes from the look, the other from the conversion.
    EXPECT_EQ(lines, (std::vector<std::string>{cannotOpen, cannotOpen, "peak grew by little"}));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"src.dbf", "src.shp", "src.shx"}));
}
