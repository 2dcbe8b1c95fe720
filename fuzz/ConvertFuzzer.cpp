// libFuzzer target: a source shape set made from the input bytes (see FuzzInput.h)
// goes through InspectSource and then ConvertShapeFile, as the window would run them.
//
// Besides what the sanitizers catch, every run checks what must hold whatever the
// input: the source files are byte-identical afterwards, and a conversion that
// reports success has written a target that shapelib reads back with the announced
// record count, the target type on its header and every record, and an attribute
// file equal to the source's; and the folder holds nothing else than the source and,
// after success only, the target's files: no temporary or partial file is left.

#include <shapefil.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ConversionProgress.h"
#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "FuzzInput.h"
#include "InspectSource.h"
#include "RunLog.h"
#include "ShapeTypes.h"
#include "TypeList.h"
#include "Violation.h"

namespace fs = std::filesystem;

namespace {

using MemoryLog = korvel::test::MemoryRunLog;
using MemoryList = korvel::test::MemoryTypeList;

class CancellingProgress : public korvel::ConversionProgress {
public:
    bool advance(int, int) override { return false; }
};

fs::path g_dir;
// KORVEL_FUZZ_VERBOSE=1 prints each run's log: for looking at one input.
bool g_verbose = false;

void RemoveWorkFolder() {
    std::error_code ec;
    if (!g_dir.empty())
        fs::remove_all(g_dir, ec);
}

void EmptyWorkFolder() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(g_dir, ec))
        fs::remove_all(entry.path(), ec);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp || std::fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size()) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(fp);
}

std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Under -close_fd_mask=2 this message is lost, but the deadly-signal report's stack
// shows which check fired; running the saved input alone prints it.
using korvel::fuzz::Violated;

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The record count announced by the count line, if the log has one.
std::optional<long long> AnnouncedCount(const std::vector<std::string>& lines) {
    const std::string head = "処理中..";
    const std::string tail = "件";
    for (const std::string& line : lines) {
        if (StartsWith(line, head) && line.size() > head.size() + tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return std::stoll(line.substr(head.size(), line.size() - head.size() - tail.size()));
    }
    return std::nullopt;
}

bool ReportsSuccess(const std::vector<std::string>& lines) {
    // kDoneLine, or the finish line that counts records written as null records.
    return !lines.empty() && (lines.back() == korvel::kDoneLine || StartsWith(lines.back(), "終了"));
}

void CheckTarget(const std::string& targetBase, const fs::path& targetAttributes, const fs::path& sourceAttributes,
                 const std::vector<std::string>& lines, std::int32_t target) {
    const auto count = AnnouncedCount(lines);
    if (!count)
        Violated("success reported without a count line");
    SHPHandle written = SHPOpen(targetBase.c_str(), "rb");
    if (!written)
        Violated("success reported but the target does not open");
    int records = 0;
    int type = 0;
    double lower[4];
    double upper[4];
    SHPGetInfo(written, &records, &type, lower, upper);
    if (type != target)
        Violated("target header type " + std::to_string(type) + ", expected " + std::to_string(target));
    if (records != *count)
        Violated("target holds " + std::to_string(records) + " records, log announced " + std::to_string(*count));
    for (int i = 0; i < records; ++i) {
        SHPObject* record = SHPReadObject(written, i);
        if (!record)
            Violated("target record " + std::to_string(i) + " unreadable");
        const int recordType = record->nSHPType;
        SHPDestroyObject(record);
        if (recordType != target && recordType != SHPT_NULL)
            Violated("target record " + std::to_string(i) + " has type " + std::to_string(recordType));
    }
    SHPClose(written);

    const auto copied = ReadFile(targetAttributes);
    const auto original = ReadFile(sourceAttributes);
    if (!copied || !original || *copied != *original)
        Violated("target attribute file differs from the source's");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "korvel-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_dir = pattern;
    g_verbose = std::getenv("KORVEL_FUZZ_VERBOSE") != nullptr;
    std::atexit(RemoveWorkFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const korvel::fuzz::FuzzInput in = korvel::fuzz::ParseFuzzInput(data, size);
    using namespace korvel::fuzz;

    EmptyWorkFolder();
    const bool upperShapes = in.flags & kUpperShapes;
    const fs::path shpPath = g_dir / (upperShapes ? "src.SHP" : "src.shp");
    const fs::path shxPath = g_dir / (upperShapes ? "src.SHX" : "src.shx");
    const fs::path dbfPath = g_dir / ((in.flags & kUpperAttributes) ? "src.DBF" : "src.dbf");
    struct SourceFile {
        fs::path path;
        const std::string* bytes;
    };
    std::vector<SourceFile> sources{{shpPath, &in.shp}};
    if (!(in.flags & kNoIndex))
        sources.push_back({shxPath, &in.shx});
    if (!(in.flags & kNoAttributes))
        sources.push_back({dbfPath, &in.dbf});
    static const std::string kPrj = "GEOGCS[\"GCS_JGD_2011\"]";
    static const std::string kCpg = "SJIS";
    if (in.flags & kSidecars) {
        sources.push_back({g_dir / "src.prj", &kPrj});
        sources.push_back({g_dir / "src.cpg", &kCpg});
    }
    for (const SourceFile& f : sources)
        WriteFile(f.path, *f.bytes);

    const std::string sourceBase = (g_dir / ((in.flags & kBaseWithExtension) ? "src.shp" : "src")).string();
    // With kTargetIsSource the target names may still differ from the source files:
    // the target is written in lower case beside upper-case source files.
    const std::string targetStem = (in.flags & kTargetIsSource) ? "src" : "out";
    const std::string targetBase = (in.flags & kTargetIsSource) ? sourceBase : (g_dir / targetStem).string();

    MemoryLog log;
    MemoryList sourceTypes;
    MemoryList targetTypes;
    korvel::TargetShapeType = 0; // no state may leak from one input to the next
    korvel::InspectSource(sourceBase, sourceTypes, targetTypes, log);
    if (!in.targetFromInspection)
        korvel::TargetShapeType = in.target;
    const std::int32_t target = korvel::TargetShapeType;

    bool threw = false;
    CancellingProgress cancel;
    try {
        if (in.flags & kCancel)
            korvel::ConvertShapeFile(sourceBase, targetBase, log, &cancel);
        else
            korvel::ConvertShapeFile(sourceBase, targetBase, log);
    } catch (const std::system_error&) {
        threw = true; // the attribute copy failed: the window shows the error box
    }

    for (const SourceFile& f : sources) {
        const auto now = ReadFile(f.path);
        if (!now || *now != *f.bytes)
            Violated("source file changed: " + f.path.string());
    }
    if (g_verbose) {
        std::fprintf(stderr, "target %d%s\n", target, threw ? ", attribute copy threw" : "");
        for (const std::string& line : log.lines)
            std::fprintf(stderr, "log: %s\n", line.c_str());
    }
    const bool success = !threw && ReportsSuccess(log.lines);
    if (success && (in.flags & kCancel))
        Violated("cancelled conversion reported success");

    // What the folder may hold now: the sources, and the target only after success.
    std::vector<std::string> allowed;
    for (const SourceFile& f : sources)
        allowed.push_back(f.path.filename().string());
    if (success) {
        std::vector<std::string> expected;
        for (const char* extension : {".shp", ".shx", ".dbf"})
            expected.push_back(targetStem + extension);
        if (in.flags & kSidecars) {
            expected.push_back(targetStem + ".prj");
            expected.push_back(targetStem + ".cpg");
        }
        for (const std::string& name : expected)
            if (!fs::exists(g_dir / name))
                Violated("success reported but " + name + " is missing");
        allowed.insert(allowed.end(), expected.begin(), expected.end());
    }
    for (const auto& entry : fs::directory_iterator(g_dir)) {
        const std::string name = entry.path().filename().string();
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            Violated("left behind after " + std::string(success ? "success" : "failure") + ": " + name);
    }
    if (success)
        CheckTarget(targetBase, g_dir / (targetStem + ".dbf"), dbfPath, log.lines, target);

    EmptyWorkFolder();
    return 0;
}
