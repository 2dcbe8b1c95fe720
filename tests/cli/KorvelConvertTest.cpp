// korvel-convert driven as a user runs it: a child process, its exit status, its
// output and the files it leaves.

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "ShapeTypes.h"
#include "Spawn.h"
#include "os/FileSystem.h"

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace fs = std::filesystem;
using namespace korvel::test;

namespace {

using Lines = std::vector<std::string>;

const std::string kDone = "正常終了";

bool IsMultiPointType(int type) {
    return type == SHPT_MULTIPOINT || type == SHPT_MULTIPOINTZ || type == SHPT_MULTIPOINTM;
}

// A source set: `records` records of `type` with a null record second, and an
// attribute table of bytes that the conversion must copy unread.
void WriteSet(const std::string& base, int type, int records = 3) {
    std::vector<Shape> shapes;
    for (int i = 0; i < records; ++i) {
        if (i == 1 || type == SHPT_NULL)
            shapes.push_back(NullShape());
        else if (korvel::IsPointType(type))
            shapes.push_back(PointShape(type, i));
        else if (IsMultiPointType(type))
            shapes.push_back(MultiPointShape(type, i));
        else
            shapes.push_back(LineShape(type, i));
    }
    WriteShapes(base, type, shapes);
    WriteBytes(base + ".dbf", PseudoRandomBytes(3000 + records, static_cast<std::uint32_t>(records + type)));
}

// The target holds the source's records in order, retyped, and its attribute table.
void ExpectConverted(const std::string& source, const std::string& target, int type) {
    const ReadBack in = ReadShapes(source);
    const ReadBack out = ReadShapes(target);
    ASSERT_TRUE(out.opened) << target;
    EXPECT_EQ(out.headerType, type);
    ASSERT_EQ(out.shapes.size(), in.shapes.size());
    for (std::size_t i = 0; i < in.shapes.size(); ++i) {
        EXPECT_EQ(out.shapes[i].type, in.shapes[i].type == SHPT_NULL ? SHPT_NULL : type) << i;
        EXPECT_EQ(out.shapes[i].x, in.shapes[i].x) << i;
        EXPECT_EQ(out.shapes[i].y, in.shapes[i].y) << i;
    }
    EXPECT_EQ(ReadBytes(target + ".dbf"), ReadBytes(source + ".dbf"));
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        files[name] = entry.is_regular_file() ? ReadBytes(entry.path().string()) : std::string("<folder>");
    }
    return files;
}

std::vector<std::string> Expand(const std::vector<std::string>& args, const TempDir& dir) {
    std::vector<std::string> expanded;
    for (const std::string& a : args)
        expanded.push_back(ExpandPaths(a, dir.path().string(), ""));
    return expanded;
}

} // namespace

TEST(KorvelConvert, ConvertsOneSetToTheChosenType) {
    struct Case {
        int sourceType;
        Lines options;
        std::string source, target; // names in the folder, as typed
        int written;
    };
    const Case cases[] = {
        {SHPT_ARCZ, {}, "src.shp", "out", SHPT_ARC},
        {SHPT_MULTIPATCH, {}, "src", "out.shp", SHPT_ARC},
        {SHPT_POLYGONZ, {"--type", "SHPT_POLYGON"}, "src.shp", "out.shp", SHPT_POLYGON},
        {SHPT_POINTM, {"--type=SHPT_POINTZ"}, "src.shp", "out", SHPT_POINTZ},
        {SHPT_MULTIPOINT, {"--type", "SHPT_MULTIPOINTM"}, "src.shp", "out", SHPT_MULTIPOINTM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceType);
        TempDir dir;
        WriteSet(dir / "src", c.sourceType, 4);
        Lines args = c.options;
        args.push_back(dir / c.source);
        args.push_back(dir / c.target);

        const Finished run = RunConvert(args);

        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.outLines(), (Lines{"処理中..4件", kDone}));
        EXPECT_EQ(run.err, ""); // no bar when standard error is no terminal
        ExpectConverted(dir / "src", dir / "out", c.written);
        EXPECT_EQ(dir.list(), (Lines{"out.dbf", "out.shp", "out.shx", "src.dbf", "src.shp", "src.shx"}));
    }
}

TEST(KorvelConvert, IntoFolderWritesEachSetUnderItsOwnName) {
    TempDir dir;
    fs::create_directories(dir.path() / "src");
    fs::create_directories(dir.path() / "out");
    WriteSet(dir / "src/roads", SHPT_ARCZ, 3);
    WriteSet(dir / "src/wells", SHPT_POINTM, 5);
    WriteSet(dir / "src/trees", SHPT_MULTIPOINTZ, 2);

    const Finished run =
        RunConvert({"--into", dir / "out", dir / "src/roads.shp", dir / "src/wells", dir / "src/trees.shp"});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.outLines(), (Lines{"処理中..3件", kDone, "処理中..5件", kDone, "処理中..2件", kDone}));
    EXPECT_EQ(run.err, "");
    ExpectConverted(dir / "src/roads", dir / "out/roads", SHPT_ARC);
    ExpectConverted(dir / "src/wells", dir / "out/wells", SHPT_POINT);
    ExpectConverted(dir / "src/trees", dir / "out/trees", SHPT_MULTIPOINT);
    EXPECT_EQ(Snapshot(dir.path() / "out").size(), 9u);
}

// A rule picks each set's target from its own type; a set already of the rule's
// target is named and left alone, and counts as done.
TEST(KorvelConvert, IntoByRuleLeavesSetsAlreadyOfItsTargetAlone) {
    struct Case {
        const char* rule;
        bool quiet;
        std::map<std::string, int> written; // set -> type written
        Lines leftAlone;                    // in the order given
    };
    const Case cases[] = {
        {"2d", false, {{"roads", SHPT_ARC}, {"lakes", SHPT_POLYGON}}, {"parks", "wells"}},
        {"first", true, {{"lakes", SHPT_ARC}, {"parks", SHPT_ARC}, {"roads", SHPT_ARC}}, {"wells"}},
        {"z", false, {{"parks", SHPT_POLYGONZ}, {"wells", SHPT_POINTZ}}, {"roads", "lakes"}},
        {"m",
         true,
         {{"roads", SHPT_ARCM}, {"lakes", SHPT_POLYGONM}, {"parks", SHPT_POLYGONM}, {"wells", SHPT_POINTM}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        TempDir dir;
        fs::create_directories(dir.path() / "src");
        fs::create_directories(dir.path() / "out");
        WriteSet(dir / "src/roads", SHPT_ARCZ);
        WriteSet(dir / "src/lakes", SHPT_POLYGONZ);
        WriteSet(dir / "src/parks", SHPT_POLYGON);
        WriteSet(dir / "src/wells", SHPT_POINT);
        Lines args{"--into", dir / "out", "--rule", c.rule};
        if (c.quiet)
            args.push_back("--quiet");
        for (const char* name : {"roads", "lakes", "parks", "wells"})
            args.push_back(dir / ("src/" + std::string(name) + ".shp"));

        const Finished run = RunConvert(args);

        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        Lines named;
        for (const std::string& line : run.outLines())
            if (line.find("変換不要") != std::string::npos)
                named.push_back(line);
        ASSERT_EQ(named.size(), c.leftAlone.size()) << run.out;
        for (std::size_t i = 0; i < named.size(); ++i)
            EXPECT_EQ(named[i].rfind(dir / ("src/" + c.leftAlone[i] + ".shp: 変換不要（既に SHPT_"), 0), 0u)
                << named[i];
        if (c.quiet) {
            EXPECT_EQ(run.outLines(), named);
        }
        Lines expected;
        for (const auto& [name, type] : c.written) {
            ExpectConverted(dir / ("src/" + name), dir / ("out/" + name), type);
            for (const char* ext : {".dbf", ".shp", ".shx"})
                expected.push_back(name + ext);
        }
        std::sort(expected.begin(), expected.end());
        Lines files;
        for (const auto& [name, bytes] : Snapshot(dir.path() / "out"))
            files.push_back(name);
        EXPECT_EQ(files, expected);
    }
}

TEST(KorvelConvert, RefusedInputWritesNothing) {
    struct Case {
        const char* name;
        Lines args;     // "{src}" stands for the test folder
        Lines errors;   // a fragment each standard-error line must hold, in order
        Lines out = {}; // run-log lines
    };
    const Case cases[] = {
        {"missing source", {"{src}/src/none.shp", "{src}/out/x"}, {"none.shp: ファイルがありません"}},
        {"source is a folder", {"{src}/src", "{src}/out/x"}, {"フォルダです"}},
        {"type the source does not offer",
         {"--type", "SHPT_POINT", "{src}/src/a.shp", "{src}/out/a"},
         {"SHPT_POINT は SHPT_ARCZ"}},
        {"type of the source itself", {"--type", "SHPT_ARCZ", "{src}/src/a.shp", "{src}/out/a"}, {"同じ"}},
        {"plain source without --type", {"{src}/src/p.shp", "{src}/out/p"}, {"同じ"}},
        {"null source", {"{src}/src/n.shp", "{src}/out/n"}, {"同じ"}},
        {"target is the source", {"{src}/src/a.shp", "{src}/src/a"}, {"上書き"}},
        {"source shapelib cannot open",
         {"{src}/src/bad.shp", "{src}/out/bad"},
         {"bad.shp: 開けません"},
         {"..cannot open {src}/src/bad"}},
        // Refused at once: opening the pipe must not wait for a writer.
        {"source .shp that is a named pipe",
         {"{src}/src/pipe.shp", "{src}/out/pipe"},
         {"pipe.shp: 開けません。「"},
         {"..cannot open {src}/src/pipe", "「{src}/src/"
                                          "pipe."
                                          "shp」は通常のファイルではありません（名前付きパイプやデバイスなど）。読み込"
                                          "めるのは通常のファイルだけです。"}},
        {"--into a missing folder", {"--into", "{src}/none", "{src}/src/a.shp"}, {"フォルダがありません"}},
        {"--into a file", {"--into", "{src}/src/a.dbf", "{src}/src/a.shp"}, {"フォルダではありません"}},
        {"--into the sources' own folder",
         {"--into", "{src}/src", "{src}/src/a.shp", "{src}/src/b.shp"},
         {"a.shp: 出力", "b.shp: 出力"}},
        {"two sources of one name", {"--into", "{src}/out", "{src}/src/a.shp", "{src}/other/a.shp"}, {"同じ名前"}},
        {"one missing source among good ones",
         {"--into", "{src}/out", "{src}/src/a.shp", "{src}/src/none.shp", "{src}/src/b.shp"},
         {"none.shp: ファイルがありません"}},
        {"a rule that gives one source no target",
         {"--into", "{src}/out", "--rule", "z", "{src}/src/a.shp", "{src}/src/n.shp"},
         {"n.shp: 「Z値付きへ"}},
        {"--type one source does not offer",
         {"--into", "{src}/out", "--type", "SHPT_ARCM", "{src}/src/a.shp", "{src}/src/p.shp"},
         {"p.shp: タイプ SHPT_ARCM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const char* folder : {"src", "other", "out"})
            fs::create_directories(dir.path() / folder);
        WriteSet(dir / "src/a", SHPT_ARCZ);
        WriteSet(dir / "src/b", SHPT_ARCZ);
        WriteSet(dir / "other/a", SHPT_ARCZ);
        WriteSet(dir / "src/p", SHPT_POINT);
        WriteSet(dir / "src/n", SHPT_NULL);
        WriteBytes(dir / "src/bad.shp", std::string(120, 'x'));
        WriteBytes(dir / "src/bad.shx", std::string(120, 'x'));
        WriteSet(dir / "src/pipe", SHPT_ARCZ);
        fs::remove(dir / "src/pipe.shp");
        if (!kHaveFifos && c.args.front().find("pipe") != std::string::npos)
            continue;
        if (kHaveFifos) {
            ASSERT_TRUE(MakeFifo(dir / "src/pipe.shp"));
        }
        const auto before = Snapshot(dir.path());

        const Finished run = RunConvert(Expand(c.args, dir), {.timeoutSeconds = 10});
        EXPECT_FALSE(run.timedOut);

        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.outLines(), Expand(c.out, dir));
        const Lines errors = run.errLines();
        ASSERT_EQ(errors.size(), c.errors.size()) << run.err;
        for (std::size_t i = 0; i < errors.size(); ++i) {
            EXPECT_EQ(errors[i].rfind("korvel-convert: ", 0), 0u) << errors[i];
            EXPECT_NE(errors[i].find(c.errors[i]), std::string::npos) << errors[i];
        }
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

TEST(KorvelConvert, UsageErrorsExitTwoWithTheUsageAndHelpAnswers) {
    TempDir dir;
    WriteSet(dir / "a", SHPT_ARCZ);
    for (const Lines& args : {Lines{}, Lines{dir / "a.shp"}, Lines{"--bogus", dir / "a.shp", dir / "b"},
                              Lines{"--type", "SHPT_NOPE", dir / "a.shp", dir / "b"},
                              Lines{"--into", dir.path().string(), "--rule", "flat", dir / "a.shp"}}) {
        const Finished run = RunConvert(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        ASSERT_FALSE(run.errLines().empty());
        EXPECT_EQ(run.errLines()[0].rfind("korvel-convert: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("使い方:"), std::string::npos) << run.err;
    }
    EXPECT_EQ(dir.list(), (Lines{"a.dbf", "a.shp", "a.shx"}));

    const Finished help = RunConvert({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    for (const char* text : {"使い方:", "--into FOLDER", "--list", "--type", "--quiet", "--version", "終了コード"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;

    // The version of the build, then the licence.
    const Finished version = RunConvert({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.err, "");
    ASSERT_GE(version.outLines().size(), 2u) << version.out;
    EXPECT_EQ(version.outLines()[0], "korvel-convert " KORVEL_PROJECT_VERSION);
    EXPECT_NE(version.out.find("MIT License"), std::string::npos) << version.out;
}

TEST(KorvelConvert, ListShowsTheSourceTypeAndItsTargets) {
    struct Case {
        int type;
        Lines extra;
        Lines lines;
    };
    const Case cases[] = {
        {SHPT_ARCZ, {}, {"SHPT_ARCZ", "SHPT_ARC", "SHPT_ARCZ", "SHPT_ARCM"}},
        {SHPT_POLYGONM,
         {"--quiet"},
         {"SHPT_POLYGONM", "SHPT_ARC", "SHPT_ARCZ", "SHPT_ARCM", "SHPT_POLYGON", "SHPT_POLYGONZ", "SHPT_POLYGONM"}},
        {SHPT_POINT, {}, {"SHPT_POINT", "SHPT_POINT", "SHPT_POINTZ", "SHPT_POINTM"}},
        {SHPT_NULL, {}, {"SHPT_NULL", "SHPT_NULL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TempDir dir;
        WriteSet(dir / "src", c.type);
        const auto before = Snapshot(dir.path());
        Lines args = c.extra;
        args.insert(args.end(), {"--list", dir / "src.shp"});

        const Finished run = RunConvert(args);

        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.outLines(), c.lines);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Snapshot(dir.path()), before);
    }

    TempDir dir;
    const Finished missing = RunConvert({"--list", dir / "none.shp"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("none.shp: ファイルがありません"), std::string::npos) << missing.err;
}

// "roads.v2" beside "roads": every road into the tool names the set as given.
TEST(KorvelConvert, DottedNamesNameTheirOwnSets) {
    TempDir dir;
    fs::create_directories(dir.path() / "out");
    WriteSet(dir / "roads.v2", SHPT_ARCZ, 3);
    WriteSet(dir / "roads", SHPT_POINT, 5);
    WriteSet(dir / "道路.2024", SHPT_MULTIPOINTZ, 2);
    WriteSet(dir / "道路", SHPT_POINT, 5);
    // Earlier sets that a cut at the dot would replace.
    WriteSet(dir / "t", SHPT_POINT, 5);
    WriteSet(dir / "out/roads", SHPT_POINT, 5);
    const auto spared = [&] {
        return std::vector{ReadBytes(dir / "t.shp"), ReadBytes(dir / "out/roads.shp"), ReadBytes(dir / "roads.shp")};
    };
    const auto before = spared();

    for (const char* given : {"roads.v2.shp", "roads.v2", "roads.v2.SHX"}) {
        SCOPED_TRACE(given);
        const Finished list = RunConvert({"--list", dir / given});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        EXPECT_EQ(list.outLines(), (Lines{"SHPT_ARCZ", "SHPT_ARC", "SHPT_ARCZ", "SHPT_ARCM"}));
    }

    const Finished one = RunConvert({dir / "roads.v2.shp", dir / "t.2d"});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(one.outLines(), (Lines{"処理中..3件", kDone}));
    ExpectConverted(dir / "roads.v2", dir / "t.2d", SHPT_ARC);

    const Finished into = RunConvert({"--into", dir / "out", dir / "roads.v2", dir / "道路.2024.shp"});
    EXPECT_EQ(into.exitCode, 0) << into.err;
    EXPECT_EQ(into.outLines(), (Lines{"処理中..3件", kDone, "処理中..2件", kDone}));
    ExpectConverted(dir / "roads.v2", dir / "out/roads.v2", SHPT_ARC);
    ExpectConverted(dir / "道路.2024", dir / "out/道路.2024", SHPT_MULTIPOINT);
    EXPECT_EQ(Snapshot(dir.path() / "out").size(), 9u);

    EXPECT_EQ(spared(), before);
}

TEST(KorvelConvert, FailedSetsExitOneAndTheOthersStillConvert) {
    TempDir dir;
    fs::create_directories(dir.path() / "out");
    WriteSet(dir / "a", SHPT_ARCZ);
    // Its last record lies past the end of the file: written as a null record.
    WriteSet(dir / "cut", SHPT_ARCZ);
    fs::resize_file(dir / "cut.shp", fs::file_size(dir / "cut.shp") - 40);
    // No attribute table: the core's I/O error.
    WriteSet(dir / "nodbf", SHPT_ARCZ);
    fs::remove(dir / "nodbf.dbf");
    WriteSet(dir / "b", SHPT_POLYGONZ);

    const Finished run =
        RunConvert({"--into", dir / "out", dir / "a.shp", dir / "cut.shp", dir / "nodbf.shp", dir / "b.shp"});

    EXPECT_EQ(run.exitCode, 1);
    const Lines out = run.outLines();
    ASSERT_GE(out.size(), 7u) << run.out;
    EXPECT_EQ(Lines(out.begin(), out.begin() + 2), (Lines{"処理中..3件", kDone}));
    EXPECT_EQ(Lines(out.end() - 3, out.end()), (Lines{"処理中..3件", "処理中..3件", kDone}));
    EXPECT_EQ(std::count(out.begin(), out.end(), kDone), 2);
    const Lines errors = run.errLines();
    ASSERT_EQ(errors.size(), 2u) << run.err;
    EXPECT_NE(errors[0].find("cut.shp: " + out[out.size() - 4]), std::string::npos) << errors[0];
    // The window's sentence for the error, naming the file.
    EXPECT_NE(errors[1].find("「" + (dir / "nodbf.dbf") + "」が見つかりません。"), std::string::npos) << errors[1];
    ExpectConverted(dir / "a", dir / "out/a", SHPT_ARC);
    ExpectConverted(dir / "b", dir / "out/b", SHPT_ARC);
    EXPECT_EQ(ReadShapes(dir / "out/cut").shapes.size(), 3u);
    EXPECT_FALSE(fs::exists(dir / "out/nodbf.shp"));
    EXPECT_EQ(Snapshot(dir.path() / "out").size(), 9u); // a, b, cut: nothing half-written
}

TEST(KorvelConvert, QuietShowsOnlyErrors) {
    TempDir dir;
    WriteSet(dir / "src", SHPT_ARCZ);
    const Finished done = RunConvert({"--quiet", dir / "src.shp", dir / "out"}, {.stderrTerminal = kTerminalForChild});
    EXPECT_EQ(done.exitCode, 0);
    EXPECT_EQ(done.out, "");
    EXPECT_EQ(done.err, ""); // not even a bar on a terminal (POSIX)
    ExpectConverted(dir / "src", dir / "out", SHPT_ARC);

    fs::remove(dir / "src.dbf");
    const Finished failed = RunConvert({"-q", dir / "src.shp", dir / "again"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.errLines().size(), 1u) << failed.err;
    EXPECT_NE(failed.err.find(dir / "src.dbf"), std::string::npos) << failed.err;
}

TEST(KorvelConvert, ProgressBarOnATerminalShowsRecordsDoneOfTheCount) {
    if (!kTerminalForChild)
        GTEST_SKIP() << "no terminal for a child that the test can read back on Windows";
    TempDir dir;
    WriteSet(dir / "src", SHPT_ARCZ, 7);

    const Finished run = RunConvert({dir / "src.shp", dir / "out"}, {.stderrTerminal = true});

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.outLines(), (Lines{"処理中..7件", kDone})); // the bar never enters the run log
    EXPECT_NE(run.err.find("src [##############################] 7 / 7 件"), std::string::npos) << run.err;
    // Erased before the last run-log line and at the end.
    ASSERT_GE(run.err.size(), 4u);
    EXPECT_EQ(run.err.substr(run.err.size() - 4), "\r\x1b[K");
    ExpectConverted(dir / "src", dir / "out", SHPT_ARC);
}

// The source's attribute table is a FIFO: the conversion writes the shape files,
// then waits for the table's bytes, and the signal arrives while it copies them.
// Ctrl-C or SIGTERM while the program waits in a call that does not return by
// itself (a write to a run-log reader that stopped reading) ends the run as a
// cancel: the running set leaves no files, no further set starts, exit status 1.
TEST(KorvelConvert, InterruptReachesACallThatWaits) {
#ifdef _WIN32
    GTEST_SKIP() << "stalls the child's output pipe and signals it (kill): POSIX only";
#else
    constexpr int kSets = 300; // about 30 bytes of run log each: far more than a page
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        fs::create_directories(dir.path() / "src");
        fs::create_directories(dir.path() / "out");
        Lines args{"--into", dir / "out"};
        for (int i = 0; i < kSets; ++i) {
            WriteSet(dir / ("src/s" + std::to_string(i)), SHPT_ARCZ, 2);
            args.push_back(dir / ("src/s" + std::to_string(i) + ".shp"));
        }
        Child child(KORVEL_CONVERT, args, {.stdoutStalled = true, .timeoutSeconds = 20});

        // Once the pipe holds nearly a page and no more comes, the program waits.
        int pending = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (int still = 0; still < 20 && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const int now = child.stdoutPending();
            still = now == pending && now > 4096 - 64 ? still + 1 : 0;
            pending = now;
        }
        ASSERT_GT(pending, 4096 - 64) << "the run log never filled the pipe";
        ASSERT_EQ(kill(child.pid(), signal), 0);
        const Finished run = child.wait();

        EXPECT_FALSE(run.timedOut) << "the signal did not end the wait";
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("中止しました"), std::string::npos) << run.err;
        // Whole sets only, and not all of them.
        const auto written = Snapshot(dir.path() / "out");
        EXPECT_LT(written.size(), 3u * kSets);
        for (const auto& [name, bytes] : written) {
            const std::string base = name.substr(0, name.size() - 4);
            for (const char* extension : {".shp", ".shx", ".dbf"})
                EXPECT_EQ(written.count(base + extension), 1u) << name;
        }
    }
#endif
}

// `korvel-convert ... | head -1`: the run log's reader is gone before the first
// line; the conversion stops as if interrupted instead of dying half-written.
TEST(KorvelConvert, RunLogReaderGoneStopsCleanly) {
    TempDir dir;
    fs::create_directories(dir.path() / "out");
    WriteSet(dir / "a", SHPT_ARCZ);
    WriteSet(dir / "b", SHPT_ARCZ);

    const Finished run = RunConvert({"--into", dir / "out", dir / "a.shp", dir / "b.shp"}, {.stdoutClosed = true});

    EXPECT_EQ(run.exitCode, 1) << "signal " << run.termSignal;
    EXPECT_NE(run.err.find("中止しました"), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(dir.path() / "out").size(), 0u);
}

// Converting into a folder a second time replaces the earlier targets: they are no
// source's files, even where the system gives every file the same inode number (the
// Windows C runtime's stat). A target that is a hard link to a source still is one.
TEST(KorvelConvert, IntoRerunReplacesEarlierTargetsButNotAHardLinkedSource) {
    TempDir dir;
    fs::create_directories(dir.path() / "out");
    WriteSet(dir / "a", SHPT_ARCZ);
    WriteSet(dir / "b", SHPT_POINTZ, 4);
    const Lines args{"--into", dir / "out", dir / "a.shp", dir / "b.shp"};
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const Finished done = RunConvert(args);
        EXPECT_EQ(done.exitCode, 0) << done.err;
        EXPECT_EQ(done.outLines(), (Lines{"処理中..3件", kDone, "処理中..4件", kDone}));
        ExpectConverted(dir / "a", dir / "out/a", SHPT_ARC);
        ExpectConverted(dir / "b", dir / "out/b", SHPT_POINT);
    }

    fs::remove(dir / "out/b.dbf");
    fs::create_hard_link(dir / "b.dbf", dir / "out/b.dbf");
    const auto before = Snapshot(dir.path());
    const Finished refused = RunConvert(args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("b.shp: 出力 "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("b.dbf が入力ファイル " + (dir / "b.dbf") + " を上書きします"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.errLines().size(), 1u) << refused.err;
    EXPECT_EQ(Snapshot(dir.path()), before);
}

// Names of any language reach the system unchanged, whatever the code page (the test
// runs again under a Japanese Windows locale: tests/cli/CMakeLists.txt). The run log
// and the errors name them in UTF-8, and standard output ends its lines in LF alone.
TEST(KorvelConvert, JapaneseAndKoreanNamesAreConvertedAndShownInUtf8) {
#ifdef _WIN32
    // The locale the run is meant for (the Japanese run sets it): a Wine or Windows
    // that ignored it would make this run prove nothing.
    if (const char* expected = std::getenv("KORVEL_EXPECT_LOCALE")) {
        wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
        GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
        ASSERT_EQ(korvel::os::Utf8Name(name), expected) << "code page " << GetACP();
    }
#endif
    TempDir dir;
    fs::create_directories(korvel::os::NativePath(dir / "出力"));
    WriteSet(dir / "rivers", SHPT_ARCZ);
    WriteSet(dir / "lakes", SHPT_POLYGONZ, 5);
    // Renamed rather than written under those names, so that only the program under
    // test has to reach them.
    for (const char* extension : {".shp", ".shx", ".dbf"}) {
        const std::string e = extension;
        fs::rename(dir / ("rivers" + e), korvel::os::NativePath(dir / ("河川" + e)));
        fs::rename(dir / ("lakes" + e), korvel::os::NativePath(dir / ("한강" + e)));
    }

    const Finished list = RunConvert({"--list", dir / "한강.shp"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.outLines().front(), "SHPT_POLYGONZ");

    const Finished run = RunConvert({"--into", dir / "出力", dir / "河川.shp", dir / "한강.shp"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.outLines(), (Lines{"処理中..3件", kDone, "処理中..5件", kDone}));
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(dir / "出力/河川.dbf"), ReadBytes(dir / "河川.dbf"));
    EXPECT_EQ(ReadBytes(dir / "出力/한강.dbf"), ReadBytes(dir / "한강.dbf"));
    Lines written;
    for (const auto& entry : fs::directory_iterator(korvel::os::NativePath(dir / "出力")))
        written.push_back(korvel::os::Utf8Name(entry.path().filename()));
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (Lines{"河川.dbf", "河川.shp", "河川.shx", "한강.dbf", "한강.shp", "한강.shx"}));

    // An error names the file as typed, in UTF-8.
    const Finished missing = RunConvert({dir / "없음.shp", dir / "出力/x"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(dir / "없음.shp" + ": ファイルがありません"), std::string::npos) << missing.err;
}

#ifdef _WIN32
// A target that another program (a GIS) holds open cannot be replaced on Windows.
// After a short wait the user is told which file it is, nothing is replaced and no
// temporary file is left.
TEST(KorvelConvert, TargetHeldOpenByAnotherProgramIsNamed) {
    TempDir dir;
    WriteSet(dir / "src", SHPT_ARCZ);
    WriteBytes(dir / "out.shp", "old shp");
    WriteBytes(dir / "out.shx", "old shx");
    WriteBytes(dir / "out.dbf", "old dbf");
    // Open for reading, sharing reading and writing but not deleting: as a GIS keeps
    // a layer it shows.
    const HANDLE held = CreateFileW(korvel::os::NativePath(dir / "out.dbf").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto before = Snapshot(dir.path());

    const Finished run = RunConvert({dir / "src.shp", dir / "out"});
    CloseHandle(held);

    EXPECT_EQ(run.exitCode, 1) << run.err;
    const Lines out = run.outLines();
    ASSERT_EQ(out.size(), 4u) << run.out;
    EXPECT_EQ(out[1], "..cannot write " + (dir / "out"));
    EXPECT_EQ(out[2],
              "「" + (dir / "out.dbf") +
                  "」はほかのプログラムが使用中です。そのプログラムでファイルを閉じてから、もう一度実行してください。");
    EXPECT_EQ(out[3], "以前の出力ファイルは元のまま変わっていません");
    EXPECT_EQ(Snapshot(dir.path()), before);
}
#endif

// A set that cannot be replaced whole is not replaced at all: whichever of its
// names cannot take the new file, the earlier set stays byte for byte, and the
// run says so and fails.
TEST(KorvelConvert, SetThatCannotBeReplacedStaysAsItWas) {
    for (const std::string extension : {".prj", ".dbf", ".shx", ".shp"}) {
        SCOPED_TRACE(extension);
        TempDir dir;
        WriteSet(dir / "src", SHPT_ARCZ);
        WriteBytes(dir / "src.prj", "GEOGCS[\"new\"]");
        WriteSet(dir / "out", SHPT_POINT, 2);
        WriteBytes(dir / "out.prj", "GEOGCS[\"earlier\"]");
        fs::remove(dir / ("out" + extension));
        fs::create_directories(dir / ("out" + extension + "/inside"));
        const auto before = Snapshot(dir.path());

        const Finished run = RunConvert({dir / "src.shp", dir / "out"});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(Snapshot(dir.path()), before);
        const Lines out = run.outLines();
        ASSERT_EQ(out.size(), 4u) << run.out;
        EXPECT_EQ(out[1], "..cannot write " + (dir / "out"));
        EXPECT_EQ(out[2], "「" + (dir / ("out" + extension)) + "」はファイルではなくフォルダです。");
        EXPECT_EQ(out[3], "以前の出力ファイルは元のまま変わっていません");
    }
}

#ifdef __linux__
// A file the system will not let go of (immutable, where the file system has the
// flag and we may set it) fails the commit half way: the files moved in before it
// go back.
TEST(KorvelConvert, FileThatCannotBeReplacedHalfWayPutsTheEarlierFilesBack) {
    TempDir dir;
    WriteSet(dir / "src", SHPT_ARCZ);
    WriteBytes(dir / "src.prj", "GEOGCS[\"new\"]");
    WriteSet(dir / "out", SHPT_POINT, 2);
    WriteBytes(dir / "out.prj", "GEOGCS[\"earlier\"]");
    const auto before = Snapshot(dir.path());
    const int fd = open((dir / "out.shx").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool immutable =
        ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!immutable) {
        close(fd);
        GTEST_SKIP() << "no immutable files here (needs root and a file system with the flag)";
    }
    const Finished run = RunConvert({dir / "src.shp", dir / "out"});
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);

    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(Snapshot(dir.path()), before);
    const Lines out = run.outLines();
    ASSERT_EQ(out.size(), 4u) << run.out;
    EXPECT_EQ(out[1], "..cannot write " + (dir / "out"));
    EXPECT_EQ(out[2], "「" + (dir / "out.shx") + "」に対するこの操作は許可されていません。");
    EXPECT_EQ(out[3], "以前の出力ファイルは元のまま変わっていません");
}
#endif
