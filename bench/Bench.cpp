// korvel-bench: how fast a conversion runs compared with merely copying its files,
// and how much memory it takes.
//
//   korvel-bench [--smoke] [--rounds N] [--progress] [--peers]
//                [--executable PATH [--baseline PATH] [--small-sets]] DATA_DIR [SOURCE_BASE ...]
//
// Without SOURCE_BASE the data sets are made in DATA_DIR (once; later runs reuse
// them): a PolygonZ file of 200,000 records of 50 vertices and PointZ files of
// 1,000,000 and 10,000,000 records, each with an attribute table. With
// SOURCE_BASE those files are timed instead, each converted to its family's
// target type. Outputs go to DATA_DIR/out and are removed before every run.
//
// For each data set the conversion (A) and the floor (B) run alternately,
// A B A B ..., after one untimed pair. The floor reads and writes every byte of the
// three files once through a 1 MiB buffer: what any conversion must at least do.
// --smoke uses data sets a hundred times smaller and two rounds, and no goals.
// Exit status: 0 when every goal was met, 1 when one was missed, 2 on failure.
// --progress also times the conversion with progress reports (P) as the window
// takes them, minus the drawing: P runs after each A, A P B A P B ..., and its
// ratio to the floor is shown beside A's. A conversion that asks for a report
// every 256 records (L) follows each P: its record loop, from the first report to
// the first of the whole count (once the pair is written and closed), is shown
// against the synced copy and against what a goal leaves the whole conversion.
// --executable PATH also times korvel-convert (E) run as a process on each data
// set, start-up included: A [P] E B A [P] E B ...
// --baseline PATH also times another korvel-convert (X), built from an earlier
// design (scripts/maint/build-baseline.sh), beside E: E X in one round, X E in the next,
// so that neither always runs on the other's warm cache; E/X is the change.
// The floor runs right after the conversions of its round: it is the warm floor,
// with the files in the page cache and memory recently touched.
// Every round also times the conversion with its syncs left out (U, the commit
// otherwise the same) and the synced floor (S: the floor, then a sync of each of
// its files and of the folder), U before A in one round and after it in the next:
// A/U - 1 is what syncing costs the conversion, and S beside B what it costs a
// plain copy on the same disk. Korvel makes its result durable, so its goals are set
// against S: A/S at most 0.55 for the polygons, 0.9 for the ten million points.
// --peers also times what a user might run instead, where installed: GDAL's ogr2ogr
// to 2-D (O) and QGIS's Drop M/Z values through qgis_process (Q), in the first three
// rounds and on sets of at most two million records (with --peers the one million
// points are timed too).
// --small-sets also times korvel-convert --into on 1,000 small sets of five files
// (the samples under many names) against the floor of an all-or-nothing commit of
// the same files on this disk (F, GroupCommitFloor below); goal: E/F at most 2.

#include <shapefil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#define KORVEL_BENCH_FORK 1
#endif

#include "ConversionProgress.h"
#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "InspectSource.h"
#include "LargePages.h"
#include "RunLog.h"
#include "ShapeTypes.h"
#include "TypeList.h"
#include "commit/FileSteps.h"
#include "os/FileSystem.h"
#include "shapefile/ShapelibHooks.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// At most this share of the conversion's time may go to making it durable.
constexpr double kSyncCostGoal = 0.10;

using Log = korvel::test::MemoryRunLog;
using List = korvel::test::MemoryTypeList;

[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "korvel-bench: %s\n", message.c_str());
    std::exit(2);
}

// ---- data sets --------------------------------------------------------------

struct DataSet {
    std::string name;
    std::string base; // source base name
    std::int32_t target = 0;
    int records = 0;
    std::optional<double> goal; // highest acceptable ratio of the conversion to the synced floor (A/S)
};

// Deterministic coordinates, the same on every run.
class Random {
public:
    double next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }

private:
    std::uint64_t state_ = 42;
};

void AddAttributes(DBFHandle dbf) {
    // 1 + 10 + 24 + 16 = 51 bytes a row.
    if (DBFAddField(dbf, "ID", FTInteger, 10, 0) < 0 || DBFAddField(dbf, "NAME", FTString, 24, 0) < 0 ||
        DBFAddField(dbf, "VALUE", FTDouble, 16, 4) < 0)
        Die("cannot define the attribute fields");
}

void WriteAttributes(DBFHandle dbf, int row, double value) {
    char name[32];
    std::snprintf(name, sizeof name, "feature %d", row);
    if (!DBFWriteIntegerAttribute(dbf, row, 0, row) || !DBFWriteStringAttribute(dbf, row, 1, name) ||
        !DBFWriteDoubleAttribute(dbf, row, 2, value))
        Die("cannot write attribute row " + std::to_string(row));
}

// Writes base.shp/.shx/.dbf with `count` records that `makeRecord` fills into one
// object it keeps; the data set counts as made only once the marker file exists.
void MakeDataSet(const std::string& base, int shapeType, int count,
                 const std::function<SHPObject*(int, Random&)>& makeRecord) {
    const std::string marker = base + ".complete";
    if (fs::exists(marker))
        return;
    std::printf("making %s (%d records) ...\n", base.c_str(), count);
    std::fflush(stdout);
    const auto start = Clock::now();
    korvel::ShapelibHooks io;
    korvel::test::ShapeFileBuilder shp(base, shapeType, io.hooks());
    DBFHandle dbf = DBFCreateLL((base + ".dbf").c_str(), "LDID/87", io.hooks());
    if (!dbf)
        Die("cannot create " + base + ".dbf: " + io.lastMessage());
    AddAttributes(dbf);
    Random random;
    for (int i = 0; i < count; ++i) {
        shp.add(*makeRecord(i, random));
        WriteAttributes(dbf, i, random.next() * 1000.0);
    }
    shp.close();
    DBFClose(dbf);
    if (io.failed())
        Die("writing " + base + " failed: " + std::strerror(io.error()));
    std::FILE* f = std::fopen(marker.c_str(), "wb");
    if (!f || std::fclose(f) != 0)
        Die("cannot write " + marker);
    std::printf("  made in %.1f s\n", std::chrono::duration<double>(Clock::now() - start).count());
}

using Object = std::unique_ptr<SHPObject, void (*)(SHPObject*)>;

void MakePolygons(const std::string& base, int count, int vertices) {
    const std::vector<double> zeros(vertices);
    const int start = 0;
    Object ring(SHPCreateObject(SHPT_POLYGONZ, -1, 1, &start, nullptr, vertices, zeros.data(), zeros.data(),
                                zeros.data(), zeros.data()),
                SHPDestroyObject);
    MakeDataSet(base, SHPT_POLYGONZ, count, [&](int, Random& random) {
        const double cx = random.next() * 100000.0;
        const double cy = random.next() * 100000.0;
        for (int v = 0; v < vertices - 1; ++v) {
            const double angle = -6.283185307179586 * v / (vertices - 1); // clockwise: outer ring
            const double radius = 50.0 + random.next() * 10.0;
            ring->padfX[v] = cx + radius * std::cos(angle);
            ring->padfY[v] = cy + radius * std::sin(angle);
            ring->padfZ[v] = random.next() * 500.0;
            ring->padfM[v] = v;
        }
        ring->padfX[vertices - 1] = ring->padfX[0];
        ring->padfY[vertices - 1] = ring->padfY[0];
        ring->padfZ[vertices - 1] = ring->padfZ[0];
        ring->padfM[vertices - 1] = ring->padfM[0];
        SHPComputeExtents(ring.get());
        return ring.get();
    });
}

void MakePoints(const std::string& base, int count) {
    const double zero = 0.0;
    Object point(SHPCreateObject(SHPT_POINTZ, -1, 0, nullptr, nullptr, 1, &zero, &zero, &zero, &zero),
                 SHPDestroyObject);
    MakeDataSet(base, SHPT_POINTZ, count, [&](int i, Random& random) {
        point->padfX[0] = random.next() * 100000.0;
        point->padfY[0] = random.next() * 100000.0;
        point->padfZ[0] = random.next() * 500.0;
        point->padfM[0] = i;
        SHPComputeExtents(point.get());
        return point.get();
    });
}

// ---- measurements -----------------------------------------------------------

std::uintmax_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

void RemoveOutputs(const std::string& base) {
    std::error_code ec;
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
        fs::remove(base + ext, ec);
}

// What the window does with a progress report, without the drawing: decide
// whether the dialog would be up by now, and make its label text.
class Reports final : public korvel::ConversionProgress {
public:
    bool advance(int done, int total) override {
        ++calls;
        lastDone = done;
        lastTotal = total;
        if (!shown && Clock::now() - start_ >= std::chrono::milliseconds(500))
            shown = true;
        if (shown)
            std::snprintf(label_, sizeof label_, "変換中… %s / %s 件", Grouped(done).c_str(), Grouped(total).c_str());
        return true;
    }

    int calls = 0;
    int lastDone = -1;
    int lastTotal = -1;
    bool shown = false;

private:
    static std::string Grouped(int n) {
        std::string digits = std::to_string(n);
        for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
            digits.insert(static_cast<std::size_t>(at), ",");
        return digits;
    }

    Clock::time_point start_ = Clock::now();
    char label_[96] = {};
};

// Reports as often as the conversion asks (every 256 records): the time from the
// first, as the 256th record is read, to the first of the whole count, once every
// record is written and the pair closed, is the record loop. (The reports of the
// whole count that follow come while the table's copy is waited for.)
class LoopTimer final : public korvel::ConversionProgress {
public:
    bool advance(int done, int total) override {
        const Clock::time_point now = Clock::now();
        if (!started) {
            first = now;
            started = true;
        }
        if (done == total && !ended) {
            last = now;
            ended = true;
        }
        return true;
    }
    int intervalMs() const override { return 0; }

    bool started = false;
    bool ended = false;
    Clock::time_point first{}, last{};
};

void Convert(const DataSet& set, const std::string& target, korvel::ConversionProgress* progress = nullptr) {
    korvel::TargetShapeType = set.target;
    Log log;
    if (progress)
        korvel::ConvertShapeFile(set.base, target, log, progress);
    else
        korvel::ConvertShapeFile(set.base, target, log);
    if (log.lines.empty() || log.lines.back() != korvel::kDoneLine)
        Die("conversion of " + set.base + " failed: " + (log.lines.empty() ? "" : log.lines.back()));
}

// A conversion with progress reports; returns how many it got. The last report
// must give the whole count.
int ConvertReporting(const DataSet& set, const std::string& target) {
    Reports reports;
    Convert(set, target, &reports);
    if (reports.lastDone != set.records || reports.lastTotal != set.records)
        Die("last progress report of " + set.base + " was " + std::to_string(reports.lastDone) + " of " +
            std::to_string(reports.lastTotal));
    return reports.calls;
}

// The record loop's seconds (LoopTimer) of one conversion.
double TimeRecordLoop(const DataSet& set, const std::string& target) {
    LoopTimer timer;
    Convert(set, target, &timer);
    if (!timer.ended || timer.last < timer.first)
        Die("no record loop timed for " + set.base);
    return std::chrono::duration<double>(timer.last - timer.first).count();
}

// Reads and writes every byte of one file once, 1 MiB at a time.
void CopyFile(const std::string& from, const std::string& to, std::vector<char>& buffer) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (!in || !out)
        Die("cannot copy " + from);
    std::setvbuf(in, nullptr, _IONBF, 0);
    std::setvbuf(out, nullptr, _IONBF, 0);
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n > 0 && std::fwrite(buffer.data(), 1, n, out) != n)
            Die("cannot write " + to);
        if (n < buffer.size())
            break;
    }
    if (std::ferror(in) || std::fclose(in) != 0 || std::fclose(out) != 0)
        Die("cannot copy " + from);
}

void Floor(const DataSet& set, const std::string& target) {
    std::vector<char> buffer(std::size_t{1} << 20);
    for (const char* ext : {".shp", ".shx", ".dbf"})
        CopyFile(set.base + ext, target + ext, buffer);
}

// The floor made durable, as the conversion makes its files.
void SyncedFloor(const DataSet& set, const std::string& target) {
    Floor(set, target);
    for (const char* ext : {".shp", ".shx", ".dbf"})
        if (korvel::os::SyncFile(target + ext))
            Die("cannot sync " + target + ext);
    if (korvel::os::SyncFolder(fs::path(target).parent_path().string()))
        Die("cannot sync the folder of " + target);
}

// The conversion with its syncs left out.
void ConvertUnsynced(const DataSet& set, const std::string& target) {
    korvel::SetSyncsSkipped(true);
    Convert(set, target);
    korvel::SetSyncsSkipped(false);
}

double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread Summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

// Checks that the converted pair has the source's record count and the target type.
void CheckOutput(const DataSet& set, const std::string& target) {
    SHPHandle out = SHPOpen(target.c_str(), "rb");
    if (!out)
        Die("cannot open the converted " + target);
    int count = 0, type = 0;
    SHPGetInfo(out, &count, &type, nullptr, nullptr);
    SHPClose(out);
    if (count != set.records || type != set.target)
        Die("converted " + target + " has " + std::to_string(count) + " records of type " + std::to_string(type) +
            ", expected " + std::to_string(set.records) + " of type " + std::to_string(set.target));
    if (FileSize(target + ".dbf") != FileSize(set.base + ".dbf"))
        Die("attribute table of " + target + " differs in size from its source");
}

struct Timing {
    Spread convert, floor;
    double ratio = 0;
    Spread unsynced, syncedFloor;
    double syncCost = 0; // A/U - 1
    Spread user, system; // processor time of the conversions
    // With --progress: the conversions with progress reports.
    std::optional<Spread> reporting;
    double reportingRatio = 0;
    int reports = 0;            // in the last of them
    std::optional<Spread> loop; // the record loops (L)
    // With --executable: korvel-convert run as a process; with --baseline, the other one.
    std::optional<Spread> executable;
    std::optional<Spread> baseline;
    // With --peers: ogr2ogr (O) and qgis_process (Q), where installed.
    std::optional<Spread> ogr;
    std::optional<Spread> qgis;
};

// User and system processor seconds used by this process so far.
std::pair<double, double> ProcessorTime() {
#ifdef KORVEL_BENCH_FORK
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
#else
    return {0, 0};
#endif
}

#ifdef KORVEL_BENCH_FORK
// Runs a program to its end with its output thrown away; dies unless it exits 0.
void RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
        (void)quiet;
        quiet = std::freopen("/dev/null", "w", stderr);
        (void)quiet;
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Die(args.front() + " failed on " + args.back());
}
#else
void RunProgram(std::vector<std::string> args) { Die("running " + args.front() + " needs fork()"); }
#endif

// korvel-convert on one data set, as a script would run it.
void ConvertWithExecutable(const std::string& executable, const DataSet& set, const std::string& target) {
    RunProgram({executable, "--quiet", "--type", korvel::ShapeTypeName(set.target).value_or(""), set.base, target});
}

// Where a program of that name is on PATH; empty when it is not.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        std::error_code ec;
        if (end > start && fs::is_regular_file(candidate, ec))
            return candidate.string();
        start = end + 1;
    }
    return {};
}

// The same change in a peer a user might pick instead: GDAL's ogr2ogr (to 2-D, polygons
// as lines as Korvel writes them) and QGIS's Drop M/Z values.
void ConvertWithOgr(const std::string& ogr2ogr, const DataSet& set, const std::string& target) {
    const bool lines = set.target == SHPT_ARC;
    RunProgram({ogr2ogr, "-f", "ESRI Shapefile", "-dim", "XY", "-nlt", lines ? "MULTILINESTRING" : "POINT",
                target + ".shp", set.base + ".shp"});
}

void ConvertWithQgis(const std::string& qgisProcess, const DataSet& set, const std::string& target) {
    RunProgram({qgisProcess, "run", "native:dropmzvalues", "--INPUT=" + set.base + ".shp", "--DROP_M_VALUES=true",
                "--DROP_Z_VALUES=true", "--OUTPUT=" + target + ".shp"});
}

// Peers on larger sets take minutes a round.
constexpr int kPeerRecordLimit = 2000000;

struct Peers {
    std::string ogr2ogr;
    std::string qgisProcess;
    int rounds = 0; // the first rounds time them too
};

Timing TimeDataSet(const DataSet& set, const std::string& outDir, int rounds, bool progress,
                   const std::string& executable, const std::string& baseline, const Peers& peers) {
    const std::string converted = outDir + "/" + set.name + "-converted";
    const std::string copied = outDir + "/" + set.name + "-copy";
    RemoveOutputs(converted);
    Convert(set, converted); // untimed pair: warms the page cache and checks the result
    CheckOutput(set, converted);
    RemoveOutputs(copied);
    Floor(set, copied);
    if (progress) {
        RemoveOutputs(converted);
        ConvertReporting(set, converted);
        CheckOutput(set, converted);
    }
    for (const std::string& program : {executable, baseline}) {
        if (program.empty())
            continue;
        RemoveOutputs(converted);
        ConvertWithExecutable(program, set, converted);
        CheckOutput(set, converted);
    }
    std::vector<double> convert, floor, user, system, reporting, loop, process, earlier, unsynced, syncedFloor, ogr,
        qgis;
    int reports = 0;
    auto timeUnsynced = [&] {
        RemoveOutputs(converted);
        unsynced.push_back(Seconds([&] { ConvertUnsynced(set, converted); }));
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 1)
            timeUnsynced();
        RemoveOutputs(converted);
        const auto before = ProcessorTime();
        convert.push_back(Seconds([&] { Convert(set, converted); }));
        const auto after = ProcessorTime();
        user.push_back(after.first - before.first);
        system.push_back(after.second - before.second);
        if (round % 2 == 0)
            timeUnsynced();
        if (progress) {
            RemoveOutputs(converted);
            reporting.push_back(Seconds([&] { reports = ConvertReporting(set, converted); }));
            RemoveOutputs(converted);
            loop.push_back(TimeRecordLoop(set, converted));
        }
        auto timeProgram = [&](const std::string& program, std::vector<double>& into) {
            if (program.empty())
                return;
            RemoveOutputs(converted);
            into.push_back(Seconds([&] { ConvertWithExecutable(program, set, converted); }));
        };
        if (round % 2 == 0) {
            timeProgram(executable, process);
            timeProgram(baseline, earlier);
        } else {
            timeProgram(baseline, earlier);
            timeProgram(executable, process);
        }
        // The peers take seconds where Korvel takes a fraction of one: only the
        // first rounds, in turns.
        if (round < peers.rounds && set.records <= kPeerRecordLimit) {
            auto timeOgr = [&] {
                if (peers.ogr2ogr.empty())
                    return;
                RemoveOutputs(converted);
                ogr.push_back(Seconds([&] { ConvertWithOgr(peers.ogr2ogr, set, converted); }));
            };
            auto timeQgis = [&] {
                if (peers.qgisProcess.empty())
                    return;
                RemoveOutputs(converted);
                qgis.push_back(Seconds([&] { ConvertWithQgis(peers.qgisProcess, set, converted); }));
            };
            if (round % 2 == 0) {
                timeOgr();
                timeQgis();
            } else {
                timeQgis();
                timeOgr();
            }
        }
        auto timeFloor = [&] {
            RemoveOutputs(copied);
            floor.push_back(Seconds([&] { Floor(set, copied); }));
        };
        auto timeSyncedFloor = [&] {
            RemoveOutputs(copied);
            syncedFloor.push_back(Seconds([&] { SyncedFloor(set, copied); }));
        };
        if (round % 2 == 0) {
            timeFloor();
            timeSyncedFloor();
        } else {
            timeSyncedFloor();
            timeFloor();
        }
    }
    RemoveOutputs(converted);
    RemoveOutputs(copied);
    Timing t;
    t.convert = Summarize(convert);
    t.floor = Summarize(floor);
    t.ratio = t.convert.median / t.floor.median;
    t.unsynced = Summarize(unsynced);
    t.syncedFloor = Summarize(syncedFloor);
    t.syncCost = t.convert.median / t.unsynced.median - 1;
    t.user = Summarize(user);
    t.system = Summarize(system);
    if (progress) {
        t.reporting = Summarize(reporting);
        t.reportingRatio = t.reporting->median / t.floor.median;
        t.reports = reports;
        t.loop = Summarize(loop);
    }
    if (!executable.empty())
        t.executable = Summarize(process);
    if (!baseline.empty())
        t.baseline = Summarize(earlier);
    if (!ogr.empty())
        t.ogr = Summarize(ogr);
    if (!qgis.empty())
        t.qgis = Summarize(qgis);
    return t;
}

#ifdef KORVEL_BENCH_FORK
// Peak resident memory, in bytes, of a child process that runs `work`.
std::optional<std::uint64_t> PeakInChild(const std::function<void()>& work) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        work();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Die("measuring child failed");
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024; // Linux reports KiB
}
#else
std::optional<std::uint64_t> PeakInChild(const std::function<void()>&) { return std::nullopt; }
#endif

std::string Megabytes(std::optional<std::uint64_t> bytes) {
    if (!bytes)
        return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", *bytes / 1e6);
    return text;
}

std::string Mb(std::uintmax_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    return text;
}

std::string SetSize(const DataSet& set) {
    return Mb(FileSize(set.base + ".shp") + FileSize(set.base + ".shx") + FileSize(set.base + ".dbf"));
}

DataSet UserDataSet(const std::string& base) {
    SHPHandle shp = SHPOpen(base.c_str(), "rb");
    if (!shp)
        Die("cannot open " + base);
    int count = 0, type = 0;
    SHPGetInfo(shp, &count, &type, nullptr, nullptr);
    SHPClose(shp);
    const auto target = korvel::TargetTypeCode(type);
    if (!target)
        Die(base + " has shape type " + std::to_string(type) + ", which converts to nothing");
    return {fs::path(base).filename().string(), base, *target, count, std::nullopt};
}

// ---- many small sets --------------------------------------------------------

// The samples' five files under COUNT names in `folder`, lakes and rivers in turn;
// the .shp paths, in order.
std::vector<std::string> MakeSmallSets(const std::string& folder, int count) {
    std::vector<std::string> shapes;
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const std::string sample = std::string(KORVEL_SAMPLES) + (i % 2 == 0 ? "/lakes" : "/rivers");
        const std::string base = folder + "/set" + std::to_string(i);
        for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
            if (!fs::exists(base + ext))
                fs::copy_file(sample + ext, base + ext);
        shapes.push_back(base + ".shp");
    }
    return shapes;
}

void EmptyFolder(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
}

#ifdef KORVEL_BENCH_FORK
// What any all-or-nothing commit of these sets into `folder` must at least do on
// this disk, with nothing of Korvel's: for each group of `group` sets, their files
// copied under working names and synced from `threads` threads at once, one journal
// naming them, synced, a sync of the folder, the moves, a sync, the journal's
// removal, a sync.
void GroupCommitFloor(const std::vector<std::string>& shapes, const std::string& folder, std::size_t group,
                      int threads) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0)
        Die("cannot open " + folder);
    auto syncOrDie = [](int fd, const std::string& what) {
        if (fsync(fd) != 0)
            Die("cannot sync " + what);
    };
    std::vector<char> buffer(std::size_t{1} << 16);
    for (std::size_t first = 0; first < shapes.size(); first += group) {
        const std::size_t last = std::min(shapes.size(), first + group);
        std::vector<std::pair<std::string, std::string>> moves; // working name, final name
        std::vector<int> written;
        for (std::size_t i = first; i < last; ++i) {
            const std::string from = shapes[i].substr(0, shapes[i].size() - 4);
            const std::string name = fs::path(from).filename().string();
            for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
                const std::string working = folder + "/~floor-" + name + "-new" + ext;
                const int in = open((from + ext).c_str(), O_RDONLY);
                const int out = open(working.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (in < 0 || out < 0)
                    Die("cannot copy " + from + ext);
                for (ssize_t n; (n = read(in, buffer.data(), buffer.size())) > 0;)
                    if (write(out, buffer.data(), static_cast<std::size_t>(n)) != n)
                        Die("cannot write " + working);
                close(in);
                written.push_back(out);
                moves.emplace_back(working, folder + "/" + name + ext);
            }
        }
        std::vector<std::thread> syncers;
        std::atomic<std::size_t> next{0};
        for (int t = 0; t < threads; ++t)
            syncers.emplace_back([&] {
                for (std::size_t i; (i = next++) < written.size();)
                    if (fsync(written[i]) != 0 || close(written[i]) != 0)
                        Die("cannot sync a new file");
            });
        for (std::thread& syncer : syncers)
            syncer.join();
        const std::string journal = folder + "/~floor.journal";
        std::string text = "floor journal\n";
        for (const auto& move : moves)
            text += move.second + "\n";
        const int j = open(journal.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (j < 0 || write(j, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            Die("cannot write " + journal);
        syncOrDie(j, journal);
        close(j);
        syncOrDie(dir, folder);
        for (const auto& move : moves)
            if (rename(move.first.c_str(), move.second.c_str()) != 0)
                Die("cannot move " + move.first);
        syncOrDie(dir, folder);
        if (unlink(journal.c_str()) != 0)
            Die("cannot remove " + journal);
        syncOrDie(dir, folder);
    }
    close(dir);
}

void IntoWithExecutable(const std::string& executable, const std::vector<std::string>& shapes,
                        const std::string& folder) {
    std::vector<std::string> args{executable, "--quiet", "--into", folder};
    args.insert(args.end(), shapes.begin(), shapes.end());
    RunProgram(args);
}

// 1,000 small sets converted by `korvel-convert --into` (E) against the floor of an
// all-or-nothing commit of their files (F), E F F E ...; true when the goal was met.
bool TimeSmallSets(const std::string& dataDir, const std::string& executable, int count, int rounds, bool checkGoal) {
    constexpr double kGoal = 2.0;
    const std::vector<std::string> shapes = MakeSmallSets(dataDir + "/small-sets", count);
    const std::string out = dataDir + "/out/small-sets";
    std::vector<double> convert, floor;
    auto timeConvert = [&] {
        EmptyFolder(out);
        convert.push_back(Seconds([&] { IntoWithExecutable(executable, shapes, out); }));
        std::size_t written = 0;
        for (const auto& entry : fs::directory_iterator(out))
            written += entry.path().extension() == ".shp" && entry.path().filename().string()[0] != '~';
        if (written != shapes.size())
            Die("korvel-convert --into wrote " + std::to_string(written) + " of " + std::to_string(shapes.size()));
    };
    auto timeFloor = [&] {
        EmptyFolder(out);
        floor.push_back(Seconds([&] { GroupCommitFloor(shapes, out, 50, 8); }));
    };
    timeConvert(); // untimed pair
    timeFloor();
    convert.clear();
    floor.clear();
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            timeConvert();
            timeFloor();
        } else {
            timeFloor();
            timeConvert();
        }
    }
    EmptyFolder(out);
    const Spread e = Summarize(convert);
    const Spread f = Summarize(floor);
    const double ratio = e.median / f.median;
    std::printf("\n%d small sets of 5 files, %d rounds E F F E ...; seconds min / median / max\n", count, rounds);
    std::printf("  korvel-convert --into (E):        %.3f / %.3f / %.3f\n", e.min, e.median, e.max);
    std::printf("  all-or-nothing floor (F):         %.3f / %.3f / %.3f   (groups of 50, syncs from 8 threads)\n",
                f.min, f.median, f.max);
    const bool met = ratio <= kGoal;
    std::printf("  E/F %.2f%s\n", ratio,
                checkGoal ? (std::string("  (goal <= 2.00: ") + (met ? "met" : "MISSED") + ")").c_str() : "");
    return met || !checkGoal;
}
#else
bool TimeSmallSets(const std::string&, const std::string&, int, int, bool) { Die("small sets need POSIX"); }
#endif

void Usage() {
    std::fprintf(stderr, "usage: korvel-bench [--smoke] [--rounds N] [--progress] [--peers] [--executable PATH "
                         "[--baseline PATH] [--small-sets]] DATA_DIR [SOURCE_BASE ...]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    // Measured as the window runs it.
    korvel::RestartWithLargePages(argv);
    bool smoke = false;
    bool progress = false;
    int rounds = 0;
    std::string executable;
    std::string baseline;
    bool withPeers = false;
    bool smallSets = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--smoke")
            smoke = true;
        else if (arg == "--progress")
            progress = true;
        else if (arg == "--executable" && i + 1 < argc)
            executable = argv[++i];
        else if (arg == "--baseline" && i + 1 < argc)
            baseline = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (arg == "--peers")
            withPeers = true;
        else if (arg == "--small-sets")
            smallSets = true;
        else if (!arg.empty() && arg[0] == '-')
            Usage();
        else
            positional.push_back(arg);
    }
    if (positional.empty() || ((!baseline.empty() || smallSets) && executable.empty()))
        Usage();
    if (rounds <= 0)
        rounds = smoke ? 2 : 7;
    const std::string dataDir = positional[0];
    const std::string outDir = dataDir + "/out";
    fs::create_directories(outDir);

    const int scale = smoke ? 100 : 1;
    const int polygons = 200000 / scale;
    const int pointsSmall = 1000000 / scale;
    const int pointsLarge = 10000000 / scale;
    const std::string polygonBase = dataDir + "/polygonz-" + std::to_string(polygons);
    const std::string smallBase = dataDir + "/pointz-" + std::to_string(pointsSmall);
    const std::string largeBase = dataDir + "/pointz-" + std::to_string(pointsLarge);

    std::vector<DataSet> sets;
    if (positional.size() > 1) {
        for (std::size_t i = 1; i < positional.size(); ++i)
            sets.push_back(UserDataSet(positional[i]));
    } else {
        MakePolygons(polygonBase, polygons, 50);
        MakePoints(smallBase, pointsSmall);
        MakePoints(largeBase, pointsLarge);
        sets.push_back({"polygonz-" + std::to_string(polygons), polygonBase, SHPT_ARC, polygons, 0.55});
        // The peers take a minute and more on ten million points: they are timed on
        // one million.
        if (withPeers)
            sets.push_back({"pointz-" + std::to_string(pointsSmall), smallBase, SHPT_POINT, pointsSmall, std::nullopt});
        sets.push_back({"pointz-" + std::to_string(pointsLarge), largeBase, SHPT_POINT, pointsLarge, 0.9});
    }

    Peers peers;
    if (withPeers) {
        peers.ogr2ogr = OnPath("ogr2ogr");
        peers.qgisProcess = OnPath("qgis_process");
        peers.rounds = std::min(rounds, 3);
        std::printf("peers: ogr2ogr %s, qgis_process %s (the first %d rounds)\n",
                    peers.ogr2ogr.empty() ? "not installed" : peers.ogr2ogr.c_str(),
                    peers.qgisProcess.empty() ? "not installed" : peers.qgisProcess.c_str(), peers.rounds);
    }
    std::printf("\nconversion (A) against the floor (B: read+write every byte of .shp/.shx/.dbf "
                "through 1 MiB)\n%d rounds %s after one untimed pair; seconds min / median / max\n\n",
                rounds, progress ? "A P B A P B ..." : "A B A B ...");
    std::printf("%-18s %9s %10s  %-26s %-26s %s\n", "data set", "size", "records", "convert (A)", "floor (B)",
                "A/B (medians)");
    bool allMet = true;
    for (const DataSet& set : sets) {
        const Timing t = TimeDataSet(set, outDir, rounds, progress, executable, baseline, peers);
        char a[64], b[64];
        std::snprintf(a, sizeof a, "%.3f / %.3f / %.3f", t.convert.min, t.convert.median, t.convert.max);
        std::snprintf(b, sizeof b, "%.3f / %.3f / %.3f", t.floor.min, t.floor.median, t.floor.max);
        std::printf("%-18s %9s %10d  %-26s %-26s %.2f\n", set.name.c_str(), SetSize(set).c_str(), set.records, a, b,
                    t.ratio);
        std::printf("%-18s %9s %10s  processor time of A (medians): user %.3f s, system %.3f s\n", "", "", "",
                    t.user.median, t.system.median);
        {
            char u[64], s[64];
            std::snprintf(u, sizeof u, "%.3f / %.3f / %.3f", t.unsynced.min, t.unsynced.median, t.unsynced.max);
            std::snprintf(s, sizeof s, "%.3f / %.3f / %.3f", t.syncedFloor.min, t.syncedFloor.median,
                          t.syncedFloor.max);
            std::string syncVerdict;
            if (!smoke && positional.size() == 1) {
                const bool met = t.syncCost <= kSyncCostGoal;
                allMet = allMet && met;
                syncVerdict = std::string("  (goal <= ") + std::to_string(static_cast<int>(kSyncCostGoal * 100)) +
                              " %: " + (met ? "met" : "MISSED") + ")";
            }
            std::printf("%-18s %9s %10s  unsynced (U): %-26s synced floor (S): %-26s\n", "", "", "", u, s);
            std::printf("%-18s %9s %10s  syncing costs the conversion A/U-1 = %+.1f %%%s; "
                        "the plain copy S/B-1 = %+.1f %%\n",
                        "", "", "", t.syncCost * 100, syncVerdict.c_str(),
                        (t.syncedFloor.median / t.floor.median - 1) * 100);
            // Korvel makes its result durable, so the synced copy of the same files
            // is what it is measured against.
            std::string verdict;
            const double againstSynced = t.convert.median / t.syncedFloor.median;
            if (set.goal && !smoke) {
                char g[48];
                const bool met = againstSynced <= *set.goal;
                allMet = allMet && met;
                std::snprintf(g, sizeof g, "  (goal <= %.2f: %s)", *set.goal, met ? "met" : "MISSED");
                verdict = g;
            }
            std::printf("%-18s %9s %10s  A/S %.2f%s\n", "", "", "", againstSynced, verdict.c_str());
        }
        if (t.reporting) {
            char p[64];
            std::snprintf(p, sizeof p, "%.3f / %.3f / %.3f", t.reporting->min, t.reporting->median, t.reporting->max);
            std::printf("%-18s %9s %10s  with progress (P): %-26s A/B %.2f  P/B %.2f  (reports: %d)\n", "", "", "", p,
                        t.ratio, t.reportingRatio, t.reports);
            // Where the record loop alone takes more than a goal leaves the whole
            // conversion, no commit can make up for it.
            char l[64];
            std::snprintf(l, sizeof l, "%.3f / %.3f / %.3f", t.loop->min, t.loop->median, t.loop->max);
            std::string budget;
            if (set.goal && !smoke) {
                char b[80];
                std::snprintf(b, sizeof b, "  (the goal leaves the whole conversion %.3f s)",
                              *set.goal * t.syncedFloor.median);
                budget = b;
            }
            std::printf("%-18s %9s %10s  record loop (L):    %-26s L/S %.2f%s\n", "", "", "", l,
                        t.loop->median / t.syncedFloor.median, budget.c_str());
        }
        if (t.executable) {
            char e[64];
            std::snprintf(e, sizeof e, "%.3f / %.3f / %.3f", t.executable->min, t.executable->median,
                          t.executable->max);
            std::printf("%-18s %9s %10s  korvel-convert (E): %-26s E/B %.2f  E/A %.2f\n", "", "", "", e,
                        t.executable->median / t.floor.median, t.executable->median / t.convert.median);
        }
        if (t.baseline) {
            char x[64];
            std::snprintf(x, sizeof x, "%.3f / %.3f / %.3f", t.baseline->min, t.baseline->median, t.baseline->max);
            std::printf("%-18s %9s %10s  baseline (X):       %-26s X/B %.2f  E/X %.2f\n", "", "", "", x,
                        t.baseline->median / t.floor.median, t.executable->median / t.baseline->median);
        }
        for (const auto& [label, peer] : {std::pair{"ogr2ogr (O):      ", &t.ogr}, {"qgis_process (Q): ", &t.qgis}}) {
            if (!*peer)
                continue;
            char o[64];
            std::snprintf(o, sizeof o, "%.3f / %.3f / %.3f", (*peer)->min, (*peer)->median, (*peer)->max);
            std::printf("%-18s %9s %10s  %s %-26s peer/A %.1f  peer/S %.1f\n", "", "", "", label, o,
                        (*peer)->median / t.convert.median, (*peer)->median / t.syncedFloor.median);
        }
        std::fflush(stdout);
    }

    if (positional.size() == 1) {
        const std::string converted = outDir + "/memory-converted";
        const DataSet small{"", smallBase, SHPT_POINT, pointsSmall, std::nullopt};
        const DataSet large{"", largeBase, SHPT_POINT, pointsLarge, std::nullopt};
        const auto empty = PeakInChild([] {});
        RemoveOutputs(converted);
        const auto peakSmall = PeakInChild([&] { Convert(small, converted); });
        RemoveOutputs(converted);
        const auto peakLarge = PeakInChild([&] { Convert(large, converted); });
        RemoveOutputs(converted);
        std::printf("\npeak resident memory (forked child)\n");
        std::printf("  child doing nothing               %12s\n", Megabytes(empty).c_str());
        std::printf("  converting %10d points       %12s\n", pointsSmall, Megabytes(peakSmall).c_str());
        std::printf("  converting %10d points       %12s\n", pointsLarge, Megabytes(peakLarge).c_str());
        if (peakSmall && peakLarge) {
            const double grown = static_cast<double>(*peakLarge) - static_cast<double>(*peakSmall);
            std::printf("  growth: %.1f MB for %d more records = %.1f bytes a record "
                        "(shapelib's index of source and target: about 16)\n",
                        grown / 1e6, pointsLarge - pointsSmall, grown / (pointsLarge - pointsSmall));
        }

        std::vector<double> inspect;
        for (int round = 0; round < rounds; ++round) {
            List sourceTypes, targetTypes;
            Log log;
            inspect.push_back(Seconds([&] { korvel::InspectSource(largeBase, sourceTypes, targetTypes, log); }));
            if (!log.lines.empty() || sourceTypes.text() != "SHPT_POINTZ")
                Die("inspection of " + largeBase + " failed");
        }
        const Spread s = Summarize(inspect);
        const auto peakInspect = PeakInChild([&] {
            List sourceTypes, targetTypes;
            Log log;
            korvel::InspectSource(largeBase, sourceTypes, targetTypes, log);
        });
        std::printf("\ninspection of %d points: %.3f / %.3f / %.3f s, peak resident %s\n", pointsLarge, s.min, s.median,
                    s.max, Megabytes(peakInspect).c_str());
    }

    if (smallSets)
        allMet = TimeSmallSets(dataDir, executable, smoke ? 20 : 1000, smoke ? 2 : 5, !smoke) && allMet;

    if (smoke)
        std::printf("\nsmoke run: every conversion succeeded and was checked\n");
    else if (positional.size() == 1)
        std::printf("\nspeed goals: %s\n", allMet ? "all met" : "NOT all met");
    // A missed goal is the verdict of the run, for a script to see. CI only runs
    // --smoke, which has no goals: these machines are too noisy to gate on.
    return allMet ? 0 : 1;
}
