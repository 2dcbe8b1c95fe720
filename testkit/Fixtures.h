#pragma once

// What the tests, the benchmark and the fuzz corpus writer share: shape files
// written and read back through shapelib in temporary folders, file bytes, the
// in-memory type list and run log, and a child process under resource limits.
// No test framework: the fuzz build links it without GoogleTest.

#include <shapefil.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "RunLog.h"
#include "TypeList.h"
#include "shapefile/ShapeReader.h"

#include "commit/FileSteps.h"

namespace korvel::test {

namespace fs = std::filesystem;

// Run-log lines, in order.
using Lines = std::vector<std::string>;
// The lines one to a line, for a failure message.
std::string Join(const Lines& lines);

// Makes every file step of a commit go through `hook` while it lives.
struct FileStepHookGuard {
    explicit FileStepHookGuard(FileStepHook hook) { SetFileStepHook(std::move(hook)); }
    ~FileStepHookGuard() { SetFileStepHook({}); }
    FileStepHookGuard(const FileStepHookGuard&) = delete;
    FileStepHookGuard& operator=(const FileStepHookGuard&) = delete;
};

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The UTF-8 name of `name` in the folder.
    std::string operator/(const std::string& name) const;
    // Names of the entries, sorted.
    std::vector<std::string> list() const;

private:
    std::filesystem::path path_;
};

// One record to write: its type, parts (start offsets) and vertices.
struct Shape {
    int type = SHPT_NULL;
    std::vector<int> partStarts;
    std::vector<double> x, y, z, m;
    std::vector<int> partTypes; // multipatch only
    bool measured = false;      // read back: shapelib found an M section
};

// The record as a shapelib object, to write or to compare with.
ShapeObject MakeObject(const Shape& shape);

// Builds a shape file record by record (through `hooks` when given, else
// shapelib's own), for files too large to hold as Shapes. Throws on failure.
class ShapeFileBuilder {
public:
    ShapeFileBuilder(const std::string& base, int type, SAHooks* hooks = nullptr);
    ~ShapeFileBuilder();
    ShapeFileBuilder(const ShapeFileBuilder&) = delete;
    ShapeFileBuilder& operator=(const ShapeFileBuilder&) = delete;

    // The record's index.
    int add(const Shape& shape);
    int add(SHPObject& record);
    void close();

private:
    std::string base_;
    SHPHandle handle_;
};

// What records of a type carry, as the shapefile format defines it: written here
// apart from the core's own table, so that tests do not take it on trust.
bool FormatHasZ(int type);
bool FormatHasM(int type); // M types only; Z types may or may not

// A simple record of each kind, offset by `seed` so records differ.
Shape PointShape(int type, double seed);
Shape LineShape(int type, double seed, int parts = 2, int verticesPerPart = 3);
Shape MultiPointShape(int type, double seed, int vertices = 4);
Shape NullShape();

// Writes base.shp/.shx with the given header type and records (through shapelib).
// Every file of these helpers is the base name as given plus its extension: a dot
// in the base name is never cut.
void WriteShapes(const std::string& base, int type, const std::vector<Shape>& shapes, SAHooks* hooks = nullptr);

// The same, for records that may be of other types than the header says, as some
// tools write them (shapelib itself refuses to): each record is written by shapelib
// in a file of its own type, and the records are then put together.
void WriteMixedShapes(const std::string& base, int type, const std::vector<Shape>& shapes);

// What shapelib reads back from a shape file pair.
struct ReadBack {
    bool opened = false;
    int headerType = -1;
    std::vector<Shape> shapes; // a record that cannot be read has type -1
};
ReadBack ReadShapes(const std::string& base);

// Named pipes (FIFOs) in the file system: POSIX has them, Windows does not.
#ifdef _WIN32
inline constexpr bool kHaveFifos = false;
#else
inline constexpr bool kHaveFifos = true;
#endif
// Makes a FIFO at `path`; false when that failed (always on Windows).
bool MakeFifo(const std::string& path);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// `size` bytes that do not repeat with any short period.
std::string PseudoRandomBytes(std::size_t size, std::uint32_t seed = 1);

// The little-endian 32-bit integer at `offset` of a file, and writing one.
std::int32_t ReadInt32LE(const std::string& path, std::size_t offset);
void PatchBytes(const std::string& path, std::size_t offset, const std::string& bytes);
std::string BigEndian32(std::int32_t value);

// An expected run-log line with "{src}" and "{out}" replaced by the base names
// used in the test folder.
std::string ExpandPaths(std::string line, const std::string& src, const std::string& out);

// Puts the process's locale back as it was when the test is done with it.
class RestoreLocale {
public:
    RestoreLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~RestoreLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    RestoreLocale(const RestoreLocale&) = delete;
    RestoreLocale& operator=(const RestoreLocale&) = delete;

private:
    std::string saved_;
};

// In-memory type list and run log, as the window's controls behave.
class MemoryTypeList : public TypeList {
public:
    std::vector<std::string> items;
    int selected = -1;
    std::string typed;
    std::function<void(const std::string&)> onCall; // sees "clear", "add", "selectFirst"

    void clear() override;
    void add(const std::string& name) override;
    void selectFirst() override;
    std::string text() const override { return typed; }
};

class MemoryRunLog : public RunLog {
public:
    std::vector<std::string> lines;
    void append(const std::string& line) override { lines.push_back(line); }
};

// Runs `body` in a child process (optionally under a file size limit, or as an
// unprivileged user when we are root) and returns the run-log lines it appended,
// followed by "exception: <errno>" if it threw std::system_error. A child still
// running after `timeoutSeconds` (when above 0) is killed, and the only line is
// "timed out": for bodies whose fault would be to wait for ever. POSIX only:
// on Windows it throws std::runtime_error.
struct ChildOptions {
    long fileSizeLimit = -1;
    bool unprivileged = false;
    int timeoutSeconds = 0;
};
std::vector<std::string> RunInChild(const ChildOptions& options, const std::function<void(RunLog&)>& body);

// Runs `body` in a child process killed (SIGKILL) just before the first file step
// that `stop` picks; with `hardLinks` false, as on a volume that has no hard links;
// with `fail`, the steps it answers with an error fail so. True when it was killed
// there. POSIX only, as RunInChild.
bool KilledAtFileStep(const std::function<void()>& body, const std::function<bool(const FileStep&)>& stop,
                      bool hardLinks = true, const FileStepHook& fail = {});

} // namespace korvel::test
