// Inputs that the fuzz target (fuzz/ConvertFuzzer.cpp) found troublesome, kept as
// small source sets under fixtures/fuzz/<case>/src.{shp,shx,dbf}. Each one goes
// through the inspection and the conversion as the window runs them; the run must
// end in the expected lines, leave the source files byte-identical and leave no file
// behind unless it reports success.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "InspectSource.h"
#include "ShapeTypes.h"

using namespace korvel;
using namespace korvel::test;
namespace fs = std::filesystem;

namespace {

struct Case {
    const char* fixture; // folder under fixtures/fuzz
    // Target code for the conversion; 0 keeps what the inspection settled.
    std::int32_t target;
    // Lines of InspectSource and then ConvertShapeFile; "{src}" and "{out}" stand for
    // the two base names.
    Lines expected;
    // The target files that must exist afterwards (none unless the run succeeds).
    Lines written;
};

const Case kCases[] = {
    // The index header claims 256,000,000 records but the index holds none: shapelib
    // would reserve 2 GB for them before finding out; the file is refused first.
    {"shx-header-claims-256m-records", 0, {"..cannot open {src}", "..cannot open {src}"}, {}},
};

} // namespace

TEST(FuzzRegression, FoundInputsEndInTheirLinesAndLeaveTheSourceAlone) {
    const fs::path fixtures = KORVEL_FUZZ_FIXTURES;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        std::map<std::string, std::string> sources;
        for (const auto& entry : fs::directory_iterator(fixtures / c.fixture)) {
            const std::string name = entry.path().filename().string();
            sources[name] = ReadBytes(entry.path().string());
            WriteBytes(dir / name, sources[name]);
        }
        ASSERT_FALSE(sources.empty());
        const std::string src = dir / "src";
        const std::string out = dir / "out";

        MemoryRunLog log;
        MemoryTypeList sourceTypes;
        MemoryTypeList targetTypes;
        TargetShapeType = 0;
        InspectSource(src, sourceTypes, targetTypes, log);
        if (c.target != 0)
            TargetShapeType = c.target;
        try {
            ConvertShapeFile(src, out, log);
        } catch (const std::system_error& e) {
            log.lines.push_back(std::string("exception: ") + std::to_string(e.code().value()));
        }

        Lines expected;
        for (const std::string& line : c.expected)
            expected.push_back(ExpandPaths(line, src, out));
        EXPECT_EQ(log.lines, expected);

        Lines files;
        for (const auto& [name, bytes] : sources) {
            files.push_back(name);
            EXPECT_EQ(ReadBytes(dir / name), bytes) << name << " was changed";
        }
        files.insert(files.end(), c.written.begin(), c.written.end());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(dir.list(), files);
    }
}
