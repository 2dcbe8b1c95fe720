/*
 * Makes the scratch folders, shape files and raw bytes that tests work on, and runs test code in
 * forked children. Shapes go from in-memory vectors through shapelib to disk and back, while the
 * byte helpers load a whole file, change it in memory and write it whole again. A forked child no
 * longer shares memory with its parent, so its result comes back as a wait status or as a text
 * report in a scratch folder. On Windows the two child runners only throw.
 */
#include "Fixtures.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "os/FileSystem.h"

namespace korvel::test {

namespace fs = std::filesystem;

// Both branches pick a name and create the folder in one step, so two test processes running at
// once cannot end up sharing it.
TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, made by create_directory only if it was free.
    static std::mt19937_64 random{std::random_device{}()};
    // create_directory returns false when the folder already exists, which leads to another draw;
    // a real failure throws and so ends the loop.
    for (;;) {
        path_ = fs::temp_directory_path() / ("korvel-test-" + std::to_string(random() % 1000000000));
        if (fs::create_directory(path_))
            return;
    }
#else
    // mkdtemp overwrites the six X's in place, so it needs a writable string of our own.
    std::string pattern = (fs::temp_directory_path() / "korvel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
#endif
}

// False on Windows or when mkfifo fails, for instance because the name is taken; nothing is
// thrown, so the caller must check.
bool MakeFifo(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    return mkfifo(path.c_str(), 0600) == 0;
#endif
}

// Only builds the path, as a plain string for the helpers that take one; the file need not exist.
std::string TempDir::operator/(const std::string& name) const { return os::Utf8Name(path_ / os::NativePath(name)); }

TempDir::~TempDir() {
    // With an error code remove_all does not throw, which a destructor must not do; a folder that
    // cannot be removed stays behind.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::list() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(os::Utf8Name(entry.path().filename()));
    // Directory iteration has no defined order, so the names are sorted to compare equal from run
    // to run. Subfolders are listed but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

// Each ordinate has its own formula, so a swapped pair shows: seed 2 gives x 2.25, y 3.5, z 6 and
// m 8.
Shape PointShape(int type, double seed) {
    Shape s;
    s.type = type;
    s.x = {seed + 0.25};
    s.y = {seed * 2 - 0.5};
    s.z = {seed * 3};
    s.m = {seed * 4};
    return s;
}

// With seed 1 and two parts of three vertices, partStarts is {0, 3}, x is 1, 2, 3, 11, 12, 13 and
// y is 1, 1.5, 2, -9, -8.5, -8. Polygon types then get their last x and y overwritten. Every part
// needs at least one vertex.
Shape LineShape(int type, double seed, int parts, int verticesPerPart) {
    Shape s;
    s.type = type;
    for (int p = 0; p < parts; ++p) {
        s.partStarts.push_back(p * verticesPerPart);
        for (int v = 0; v < verticesPerPart; ++v) {
            s.x.push_back(seed + p * 10 + v);
            s.y.push_back(seed - p * 10 + v * 0.5);
            s.z.push_back(seed + v * 100);
            s.m.push_back(seed + v * 1000);
        }
        if (type == SHPT_POLYGON || type == SHPT_POLYGONZ || type == SHPT_POLYGONM) {
            // Close each ring.
            s.x.back() = s.x[p * verticesPerPart];
            s.y.back() = s.y[p * verticesPerPart];
        }
        // One entry per part, so partTypes keeps the length of partStarts: the first part is a
        // strip, later ones are rings.
        if (type == SHPT_MULTIPATCH)
            s.partTypes.push_back(p == 0 ? SHPP_TRISTRIP : SHPP_RING);
    }
    return s;
}

// Only x and y follow the seed. Seed 5 with four vertices gives x 5 to 8, y 5 down to 2, z 0, 7,
// 14, 21 and m 0, 9, 18, 27.
Shape MultiPointShape(int type, double seed, int vertices) {
    Shape s;
    s.type = type;
    for (int v = 0; v < vertices; ++v) {
        s.x.push_back(seed + v);
        s.y.push_back(seed - v);
        s.z.push_back(v * 7.0);
        s.m.push_back(v * 9.0);
    }
    return s;
}

Shape NullShape() { return Shape{}; }

ShapeFileBuilder::ShapeFileBuilder(const std::string& base, int type, SAHooks* hooks)
    : base_(base),
      handle_(hooks ? SHPCreateLL((base + ".shp").c_str(), type, hooks) : SHPCreate((base + ".shp").c_str(), type)) {
    // The destructor does not run when the constructor throws, and with a null handle there is
    // nothing to close.
    if (!handle_)
        throw std::runtime_error("cannot create " + base);
}

ShapeFileBuilder::~ShapeFileBuilder() {
    if (handle_)
        SHPClose(handle_);
}

bool FormatHasZ(int type) {
    return type == SHPT_POINTZ || type == SHPT_ARCZ || type == SHPT_POLYGONZ || type == SHPT_MULTIPOINTZ ||
           type == SHPT_MULTIPATCH;
}

bool FormatHasM(int type) {
    return type == SHPT_POINTM || type == SHPT_ARCM || type == SHPT_POLYGONM || type == SHPT_MULTIPOINTM;
}

// The length of x sets the vertex count, and shapelib copies that many values from each array it
// is given. So y, and z and m unless empty, must be at least as long as x.
ShapeObject MakeObject(const Shape& s) {
    const int n = static_cast<int>(s.x.size());
    return ShapeObject(SHPCreateObject(
        s.type, -1, static_cast<int>(s.partStarts.size()), s.partStarts.empty() ? nullptr : s.partStarts.data(),
        s.partTypes.empty() ? nullptr : s.partTypes.data(), n, n ? s.x.data() : nullptr, n ? s.y.data() : nullptr,
        s.z.empty() ? nullptr : s.z.data(), s.m.empty() ? nullptr : s.m.data()));
}

// The temporary object lives to the end of the full expression, and so outlasts the write.
int ShapeFileBuilder::add(const Shape& s) { return add(*MakeObject(s)); }

// Index -1 tells shapelib to append. The result counts from 0, and a refused or failed write
// throws.
int ShapeFileBuilder::add(SHPObject& record) {
    const int id = SHPWriteObject(handle_, -1, &record);
    if (id < 0)
        throw std::runtime_error("cannot write " + base_);
    return id;
}

void ShapeFileBuilder::close() {
    SHPClose(handle_);
    // A null handle keeps the destructor from closing twice. Nothing can be added after this.
    handle_ = nullptr;
}

void WriteShapes(const std::string& base, int type, const std::vector<Shape>& shapes, SAHooks* hooks) {
    // The builder closes the pair when it leaves scope, so the files are complete once this
    // returns. No shapes gives a pair with headers only.
    ShapeFileBuilder builder(base, type, hooks);
    for (const Shape& s : shapes)
        builder.add(s);
}

// Starts from an empty pair of 100-byte headers and appends each record's bytes to both files in
// memory. Only the length in the headers is updated at the end; the bounds stay as shapelib wrote
// them for an empty file.
void WriteMixedShapes(const std::string& base, int type, const std::vector<Shape>& shapes) {
    WriteShapes(base, type, {});
    std::string shp = ReadBytes(base + ".shp");
    std::string shx = ReadBytes(base + ".shx");
    const std::string part = base + "~record";
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        WriteShapes(part, shapes[i].type, {shapes[i]});
        // Past the 100-byte file header lies the single record: a 4-byte number, a 4-byte content
        // length, then the content.
        const std::string record = ReadBytes(part + ".shp").substr(100);
        // Alone in its file each record has number 1, so it gets its place in the joined file
        // instead, counting from 1.
        std::string number = BigEndian32(static_cast<std::int32_t>(i + 1));
        // The offset is taken before the record is appended, and counts 16-bit words. The first
        // record starts at 100 / 2 = 50; after one 28-byte point record the next starts at 64.
        shx += BigEndian32(static_cast<std::int32_t>(shp.size() / 2)) + record.substr(4, 4);
        shp += number + record.substr(4);
    }
    for (const char* e : {".shp", ".shx"})
        fs::remove(part + e);
    // Bytes 24 to 27 hold the file length in 16-bit words, big-endian. Two point records make 156
    // bytes, stored as 78, and an index of 116 bytes, stored as 58.
    shp.replace(24, 4, BigEndian32(static_cast<std::int32_t>(shp.size() / 2)));
    shx.replace(24, 4, BigEndian32(static_cast<std::int32_t>(shx.size() / 2)));
    WriteBytes(base + ".shp", shp);
    WriteBytes(base + ".shx", shx);
}

ReadBack ReadShapes(const std::string& base) {
    ReadBack r;
    SHPHandle h = SHPOpen((base + ".shp").c_str(), "rb");
    if (!h)
        return r;
    r.opened = true;
    int count = 0;
    double lo[4], hi[4];
    SHPGetInfo(h, &count, &r.headerType, lo, hi);
    for (int i = 0; i < count; ++i) {
        SHPObject* o = SHPReadObject(h, i);
        Shape s;
        // An unreadable record still takes its slot, so positions in the result match record
        // numbers in the file.
        if (!o) {
            s.type = -1;
        } else {
            s.type = o->nSHPType;
            s.partStarts.assign(o->panPartStart, o->panPartStart + o->nParts);
            // Shapelib fills in ring part types for other shapes with parts too; copying those
            // would make a record differ from the Shape it was written from.
            if (o->panPartType && o->nSHPType == SHPT_MULTIPATCH)
                s.partTypes.assign(o->panPartType, o->panPartType + o->nParts);
            s.x.assign(o->padfX, o->padfX + o->nVertices);
            s.y.assign(o->padfY, o->padfY + o->nVertices);
            s.z.assign(o->padfZ, o->padfZ + o->nVertices);
            s.m.assign(o->padfM, o->padfM + o->nVertices);
            // Shapelib supplies zeros where a file has no measures, so the values alone cannot
            // tell zero measures from none.
            s.measured = o->bMeasureIsUsed != 0;
            SHPDestroyObject(o);
        }
        r.shapes.push_back(std::move(s));
    }
    SHPClose(h);
    return r;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(os::NativePath(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // Binary mode keeps Windows from changing line ends, and truncation leaves no tail of a longer
    // old file.
    std::ofstream out(os::NativePath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform. A
// distribution could differ between libraries, hence the plain mask.
std::string PseudoRandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::int32_t ReadInt32LE(const std::string& path, std::size_t offset) {
    const std::string bytes = ReadBytes(path);
    if (bytes.size() < offset + 4)
        throw std::runtime_error("short file " + path);
    std::uint32_t v = 0;
    // Goes from the highest byte down: E8 03 00 00 becomes 0x3E8, which is 1000. The unsigned char
    // cast stops bytes above 7F from spreading their sign.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return static_cast<std::int32_t>(v);
}

void PatchBytes(const std::string& path, std::size_t offset, const std::string& bytes) {
    std::string content = ReadBytes(path);
    // A patch past the end grows the file with zeros: 4 bytes at offset 12 of a 10-byte file give
    // 16 bytes, with bytes 10 and 11 zero.
    if (content.size() < offset + bytes.size())
        content.resize(offset + bytes.size());
    content.replace(offset, bytes.size(), bytes);
    WriteBytes(path, content);
}

std::string BigEndian32(std::int32_t value) {
    // 1000 becomes 00 00 03 E8. Shifting the unsigned value also gives the right bytes for
    // negative numbers.
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string ExpandPaths(std::string line, const std::string& src, const std::string& out) {
    for (const auto& [key, value] : {std::pair<std::string, const std::string&>{"{src}", src},
                                     std::pair<std::string, const std::string&>{"{out}", out}}) {
        // Each search starts again at the front of the line, so a value must not contain its own
        // key.
        for (std::size_t at; (at = line.find(key)) != std::string::npos;)
            line.replace(at, key.size(), value);
    }
    return line;
}

void MemoryTypeList::clear() {
    // The callback runs before the change, so it still sees the old items and selection.
    if (onCall)
        onCall("clear");
    items.clear();
    selected = -1;
    typed.clear();
}

void MemoryTypeList::add(const std::string& name) {
    if (onCall)
        onCall("add " + name);
    items.push_back(name);
}

void MemoryTypeList::selectFirst() {
    if (onCall)
        onCall("selectFirst");
    // An empty list has been reported to the callback, but the selection and text stay as they
    // were.
    if (items.empty())
        return;
    selected = 0;
    typed = items[0];
}

#ifdef _WIN32

// Windows has no fork(), no file size limit and no setuid(): the tests that need a
// child skip themselves there.
std::vector<std::string> RunInChild(const ChildOptions&, const std::function<void(RunLog&)>&) {
    throw std::runtime_error("RunInChild: no child processes on Windows");
}

bool KilledAtFileStep(const std::function<void()>&, const std::function<bool(const FileStep&)>&, bool,
                      const FileStepHook&) {
    throw std::runtime_error("KilledAtFileStep: no child processes on Windows");
}

#else

bool KilledAtFileStep(const std::function<void()>& body, const std::function<bool(const FileStep&)>& stop,
                      bool hardLinks, const FileStepHook& fail) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The order matters: the kill comes first, then the refused hard link, and `fail` sees
        // only the steps that pass both. SIGKILL runs no destructors or handlers, so the folder
        // stays as it was at that step.
        SetFileStepHook([&](const FileStep& step) {
            if (stop(step))
                raise(SIGKILL);
            if (!hardLinks && step.kind == FileStepKind::HardLink)
                return std::make_error_code(std::errc::operation_not_permitted);
            return fail ? fail(step) : std::error_code();
        });
        body();
        // Leaves without running the exit handlers and static destructors copied from the parent.
        _exit(0);
    }
    int status = 0;
    // The pid is checked first because waitpid(-1) would wait for any child. A body that finishes
    // without reaching the stop gives false.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::vector<std::string> RunInChild(const ChildOptions& options, const std::function<void(RunLog&)>& body) {
    TempDir scratch;
    const std::string report = scratch / "lines";
    if (options.unprivileged && geteuid() == 0) {
        // The child as "nobody" must still reach its files.
        fs::permissions(scratch.path(), fs::perms::all);
    }
    const pid_t pid = fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        MemoryRunLog log;
        std::string tail;
        if (options.unprivileged && geteuid() == 0) {
            // The group goes first: once the user is no longer root, setgid would be refused.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
        }
        if (options.fileSizeLimit >= 0) {
            // By default the signal would kill the child; ignored, it lets the write fail with an
            // error the body can see. Only the soft limit is lowered, so it can be raised again
            // without privileges.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(4);
        }
        // Only a std::system_error becomes a line, with its error number; the lines logged before
        // it are kept.
        try {
            body(log);
        } catch (const std::system_error& e) {
            tail = "exception: " + std::to_string(e.code().value());
        }
        // The report is written with the limit lifted: it must not be cut short.
        rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &none);
        std::ofstream out(report);
        for (const std::string& line : log.lines)
            out << line << '\n';
        if (!tail.empty())
            out << tail << '\n';
        // Closing flushes the report, so a failed write still shows in the exit status.
        out.close();
        _exit(out ? 0 : 5);
    }
    int status = 0;
    if (options.timeoutSeconds > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                // The child is killed and reaped first, and whatever it logged is dropped.
                return {"timed out"};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else {
        waitpid(pid, &status, 0);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("child failed with status " + std::to_string(status));
    std::vector<std::string> lines;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

#endif

std::string Join(const Lines& lines) {
    // Every line ends in a newline, the last one too; no lines give an empty string.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace korvel::test
