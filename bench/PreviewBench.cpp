// korvel-preview-bench: how long the preview window takes to draw a large set
// whole, beside one read of the same file, and what it costs meanwhile.
//
//   korvel-preview-bench [--smoke] [--rounds N] DATA_DIR
//
// Makes DATA_DIR/polygonz (once; later runs reuse it): a PolygonZ set of
// 1,400,000 records of 50 vertices each, 2.36 GB of .shp, laid out as rings on a
// grid. --smoke makes 20,000 records instead and runs one round: it proves that
// the set is built, read and drawn whole, in seconds, and meets no goal.
//
// Each measurement is a process of its own, so that its peak memory is its own:
//   R  one read of the file: every record read through shapelib, as the preview
//      reads it (and, printed beside it, F: the .shp's bytes read through 1 MiB);
//   P  the preview window (offscreen) opened on the set, until every record has
//      been read and the image drawn at the window's view is shown: its time, its
//      peak memory (the whole process's, Qt included), the longest time its
//      window's thread was away from its event loop, its longest paint.
// Rounds run R P P R, so that neither always comes first on a warm page cache.
// Goals: P within 2x R (medians), peak memory under 300 MB, no stall over 100 ms.
// Exit status: 0 when every goal was met (always with --smoke), 1 when one was
// missed, 2 on failure.

#include <shapefil.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "preview/PreviewCanvas.h"
#include "preview/PreviewWindow.h"
#include "preview/ShapeRaster.h"
#include "shapefile/ShapeReader.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kVertices = 50;
constexpr int kFullRecords = 1400000;
constexpr int kSmokeRecords = 20000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The process's peak resident memory (VmHWM), in bytes.
long long PeakMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}

// Rings of 50 vertices on a grid 100 m apart, in plane coordinates, with Z and M.
void MakeSet(const std::string& base, int records) {
    if (fs::exists(base + ".shp") && fs::exists(base + ".shx")) {
        SHPHandle handle = SHPOpen(base.c_str(), "rb");
        int count = 0, type = 0;
        double lower[4], upper[4];
        if (handle) {
            SHPGetInfo(handle, &count, &type, lower, upper);
            SHPClose(handle);
        }
        if (count == records && type == SHPT_POLYGONZ)
            return;
    }
    std::printf("making %s: %d PolygonZ records of %d vertices\n", base.c_str(), records, kVertices);
    std::fflush(stdout);
    const int columns = static_cast<int>(std::ceil(std::sqrt(records * 1.4)));
    korvel::test::ShapeFileBuilder builder(base, SHPT_POLYGONZ);
    double x[kVertices], y[kVertices], z[kVertices], m[kVertices];
    for (int i = 0; i < records; ++i) {
        const double cx = -70000 + (i % columns) * 100.0 + 50;
        const double cy = 20000 + (i / columns) * 100.0 + 50;
        const double radius = 20 + (i % 7) * 4;
        for (int v = 0; v < kVertices; ++v) {
            // Clockwise, closed: the last vertex is the first.
            const double angle = v == kVertices - 1 ? 0 : -2 * M_PI * v / (kVertices - 1);
            x[v] = cx + radius * std::cos(angle);
            y[v] = cy + radius * std::sin(angle);
            z[v] = 10 + v;
            m[v] = v;
        }
        SHPObject* ring = SHPCreateSimpleObject(SHPT_POLYGONZ, kVertices, x, y, z);
        for (int v = 0; v < kVertices; ++v)
            ring->padfM[v] = m[v];
        ring->bMeasureIsUsed = 1;
        builder.add(*ring);
        SHPDestroyObject(ring);
    }
    builder.close();
}

// R: every record through shapelib, the way the preview reads them.
int ReadRecords(const std::string& base) {
    const auto start = Clock::now();
    korvel::ShapeReader reader(korvel::ShapeSet::Source(base));
    if (!reader.isOpen())
        return 2;
    reader.useFastReads();
    long long vertices = 0;
    for (int i = 0; i < reader.recordCount(); ++i)
        if (const korvel::ShapeObject record = reader.read(i))
            vertices += record->nVertices;
    std::printf("seconds=%.4f vertices=%lld records=%d peak=%lld\n", Seconds(Clock::now() - start), vertices,
                reader.recordCount(), PeakMemory());
    return 0;
}

// F: the .shp's bytes, through 1 MiB.
int ReadBytes(const std::string& base) {
    const auto start = Clock::now();
    std::FILE* file = std::fopen((base + ".shp").c_str(), "rb");
    if (!file)
        return 2;
    std::vector<char> buffer(1 << 20);
    long long total = 0;
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file))
        total += static_cast<long long>(n);
    std::fclose(file);
    std::printf("seconds=%.4f bytes=%lld\n", Seconds(Clock::now() - start), total);
    return 0;
}

// P: the window, offscreen, until the set is drawn whole.
int DrawPreview(int argc, char** argv, const std::string& base) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long long before = PeakMemory();
    korvel::PreviewWindow window;
    window.resize(1100, 700);
    korvel::PreviewCanvas* canvas = window.sourcePane()->canvas();

    // The window's thread away from its event loop: the longest gap between the
    // turns of a timer due every 5 ms.
    QElapsedTimer beat;
    qint64 longestGap = 0;
    QTimer heart;
    heart.setInterval(5);
    QObject::connect(&heart, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, beat.nsecsElapsed());
        beat.restart();
    });

    const auto start = Clock::now();
    double up = -1, firstImage = -1, drawn = -1;
    int images = 0;
    QObject::connect(canvas, &korvel::PreviewCanvas::imageShown, [&] {
        ++images;
        if (firstImage < 0)
            firstImage = Seconds(Clock::now() - start);
    });
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (canvas->isDrawn() && canvas->isSharp()) {
            drawn = Seconds(Clock::now() - start);
            app.quit();
        } else if (canvas->hasFailed()) {
            app.exit(2);
        }
    });
    window.showSet(QString::fromStdString(base));
    window.show();
    QTimer::singleShot(0, [&] {
        up = Seconds(Clock::now() - start);
        beat.start();
        heart.start();
        check.start();
    });
    if (app.exec() != 0)
        return 2;
    // What was drawn: pixels of the areas' fill and outline.
    const QImage image = canvas->image();
    long long inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != korvel::kPreviewBackground.rgb();
    const QString facts = window.sourcePane()->factsText();
    std::printf("seconds=%.4f up=%.4f first=%.4f images=%d peak=%lld before=%lld gap=%.4f paint=%.4f inked=%lld "
                "pixels=%lld counted=%d\n",
                drawn, up, firstImage, images, PeakMemory(), before, longestGap / 1e9,
                std::chrono::duration<double>(canvas->longestPaint()).count(), inked,
                static_cast<long long>(image.width()) * image.height(),
                facts.contains(QStringLiteral("（読み込み中…）")) ? 0 : 1);
    return 0;
}

std::map<std::string, double> Run(const std::string& self, const QStringList& args) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromStdString(self), args);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw std::runtime_error("korvel-preview-bench " + args.join(' ').toStdString() + " failed");
    std::map<std::string, double> values;
    std::istringstream line(child.readAllStandardOutput().toStdString());
    std::string pair;
    while (line >> pair) {
        const auto eq = pair.find('=');
        if (eq != std::string::npos)
            values[pair.substr(0, eq)] = std::atof(pair.c_str() + eq + 1);
    }
    return values;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--read-records")
        return ReadRecords(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--read-bytes")
        return ReadBytes(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--draw")
        return DrawPreview(argc, argv, argv[2]);

    bool smoke = false;
    int rounds = 2;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--smoke")
            smoke = true;
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            dir = arg;
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: korvel-preview-bench [--smoke] [--rounds N] DATA_DIR\n");
        return 2;
    }
    if (smoke)
        rounds = 1;
    try {
        fs::create_directories(dir);
        const std::string base = (fs::path(dir) / "polygonz").string();
        const int records = smoke ? kSmokeRecords : kFullRecords;
        MakeSet(base, records);
        const std::string self = fs::canonical("/proc/self/exe").string();
        const QString set = QString::fromStdString(base);
        // One untimed read: the page cache holds the file for both sides alike.
        Run(self, {"--read-bytes", set});
        std::vector<double> read, bytes, draw, peak, gap, paint, up, first;
        auto runRead = [&] {
            const auto r = Run(self, {"--read-records", set});
            if (r.at("records") != records || r.at("vertices") != double(records) * kVertices)
                throw std::runtime_error("the read saw other records than were written");
            read.push_back(r.at("seconds"));
            bytes.push_back(Run(self, {"--read-bytes", set}).at("seconds"));
        };
        auto runDraw = [&] {
            const auto p = Run(self, {"--draw", set});
            if (p.at("counted") != 1 || p.at("inked") <= 0)
                throw std::runtime_error("the preview did not count its records or drew nothing");
            draw.push_back(p.at("seconds"));
            peak.push_back(p.at("peak"));
            gap.push_back(p.at("gap"));
            paint.push_back(p.at("paint"));
            up.push_back(p.at("up"));
            first.push_back(p.at("first"));
            std::printf("  P %.3f s (window up %.3f s, first image %.3f s, %d images), peak %.0f MB (%.0f MB before "
                        "the set), longest stall %.1f ms, longest paint %.1f ms, %lld of %lld pixels inked\n",
                        p.at("seconds"), p.at("up"), p.at("first"), int(p.at("images")), p.at("peak") / 1e6,
                        p.at("before") / 1e6, p.at("gap") * 1e3, p.at("paint") * 1e3, (long long)p.at("inked"),
                        (long long)p.at("pixels"));
        };
        const auto shp = fs::file_size(base + ".shp");
        std::printf("set: %s.shp, %d records of %d vertices, %.3f GB\n", base.c_str(), records, kVertices, shp / 1e9);
        for (int round = 0; round < rounds; ++round) {
            runRead();
            std::printf("  R %.3f s (bytes alone: %.3f s)\n", read.back(), bytes.back());
            runDraw();
            runDraw();
            runRead();
            std::printf("  R %.3f s (bytes alone: %.3f s)\n", read.back(), bytes.back());
        }
        const double ratio = Median(draw) / Median(read);
        const double maxPeak = *std::max_element(peak.begin(), peak.end());
        const double maxGap = *std::max_element(gap.begin(), gap.end());
        std::printf("\nmedians of %zu each, R P P R:\n", draw.size());
        std::printf("  one read (R, shapelib, every record)  %.3f s\n", Median(read));
        std::printf("  the .shp's bytes alone (F)            %.3f s\n", Median(bytes));
        std::printf("  preview drawn whole (P)               %.3f s   P/R %.2f (goal <= 2), P/F %.2f\n", Median(draw),
                    ratio, Median(draw) / Median(bytes));
        std::printf("  window up / first image               %.3f s / %.3f s\n", Median(up), Median(first));
        std::printf("  peak memory of the preview (max)      %.0f MB (goal < 300)\n", maxPeak / 1e6);
        std::printf("  longest stall of its thread (max)     %.1f ms (goal < 100); longest paint %.1f ms\n",
                    maxGap * 1e3, *std::max_element(paint.begin(), paint.end()) * 1e3);
        if (smoke)
            return 0;
        const bool met = ratio <= 2 && maxPeak < 300e6 && maxGap < 0.1;
        std::printf("%s\n", met ? "every goal met" : "a goal missed");
        return met ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel-preview-bench: %s\n", e.what());
        return 2;
    }
}
