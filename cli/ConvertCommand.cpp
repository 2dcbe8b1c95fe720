#include "ConvertCommand.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ConvertShapeFile.h"
#include "InspectSource.h"
#include "Interrupt.h"
#include "ShapeTypes.h"
#include "SystemErrorText.h"
#include "os/FileSystem.h"
#include "shapefile/PathExtension.h"
#include "shapefile/SetExtensions.h"
#include "shapefile/ShapeSet.h"

namespace korvel::cli {

namespace {

const char* const kDoneLine = "正常終了";

// One source and where it goes.
struct Job {
    std::string given; // the source as named on the command line
    std::string sourceBase;
    std::string targetBase;
    std::int32_t code = 0;
};

bool Exists(const std::string& path) { return os::KindOf(path) != os::FileKind::Missing; }

bool IsFolder(const std::string& path) { return os::KindOf(path) == os::FileKind::Folder; }

// The base name of a source as the window makes it, or the reason there is none.
std::optional<std::string> SourceBase(const std::string& given, std::string& error) {
    const std::string base = RemoveExtension(given);
    // The geometry file is found in either letter case.
    if (Exists(ShapeSet::Source(base).shapeFile))
        return base;
    error =
        given + (IsFolder(given) ? ": フォルダです（シェイプファイルを指定してください）" : ": ファイルがありません");
    return std::nullopt;
}

// Inspects the source as the window does when it is opened. False when the core
// cannot open it; its run-log line has then been shown.
bool Inspect(const std::string& given, const std::string& base, Console& console, PlainTypeList& sourceTypes,
             PlainTypeList& targetTypes) {
    ConsoleRunLog log(console);
    InspectSource(base, sourceTypes, targetTypes, log);
    if (log.lines().empty())
        return true;
    // The reason, when the core knows it, follows "..cannot open".
    console.error(given + ": 開けません" + (log.lines().size() > 1 ? "。" + log.lines().back() : std::string()));
    return false;
}

// The code to write: the asked-for type if the source's list offers it, otherwise
// the list's first entry, as the window selects it.
std::optional<std::int32_t> ChooseTarget(const Arguments& args, const PlainTypeList& sourceTypes,
                                         const PlainTypeList& targetTypes, std::string& error) {
    const std::string sourceName = sourceTypes.text();
    const std::optional<std::int32_t> sourceCode = ShapeTypeCode(sourceName);
    if (!sourceCode) {
        error = "シェイプタイプに名前がなく、変換先のタイプがありません";
        return std::nullopt;
    }
    const std::vector<std::string> offered = TargetTypeNames(*sourceCode);
    const std::string chosen = args.typeName ? *args.typeName : targetTypes.text();
    if (std::find(offered.begin(), offered.end(), chosen) == offered.end()) {
        error = "タイプ " + chosen + " は " + sourceName + " の変換先の一覧にありません";
        return std::nullopt;
    }
    if (chosen == sourceName) {
        error = "変換前と変換後のタイプの指定が同じです（" + chosen + "）";
        return std::nullopt;
    }
    return ShapeTypeCode(chosen);
}

// The files of a source set as they are found, or the names a target set's files get.
std::vector<std::string> FileNames(const std::string& base, bool source) {
    if (source)
        return ShapeSet::Source(base).files();
    const ShapeSet set = ShapeSet::Target(base);
    std::vector<std::string> names = set.files();
    for (const std::string& extension : kSidecarExtensions)
        names.push_back(set.file(extension));
    return names;
}

// Refuses targets that would be written over a source (also through a link), and
// two sets written under one name. Every clash gets its line. Files are compared
// by identity, looked up once each: a folder of a thousand sets stays quick.
bool TargetsClear(const std::vector<Job>& jobs, Console& console) {
    bool clear = true;
    std::map<os::FileIdentity, std::string> sources;
    for (const Job& job : jobs) {
        for (const std::string& name : FileNames(job.sourceBase, true))
            if (const auto id = os::IdentityOf(name))
                sources.emplace(*id, name);
    }
    std::map<std::string, const Job*> layers;
    for (const Job& job : jobs) {
        const std::string layer =
            os::Utf8Name(os::NativePath(ShapeSet::Target(job.targetBase).layer).lexically_normal());
        // Compared as the file system compares names (ignoring case on Windows).
        const auto [earlier, added] = layers.emplace(os::ComparableName(layer), &job);
        if (!added) {
            console.error(earlier->second->given + " と " + job.given + " は同じ名前 " + layer + " に書き込まれます");
            clear = false;
        }
        for (const std::string& target : FileNames(job.targetBase, false)) {
            const auto id = os::IdentityOf(target);
            const auto source = id ? sources.find(*id) : sources.end();
            if (source != sources.end()) {
                console.error(job.given + ": 出力 " + target + " が入力ファイル " + source->second + " を上書きします");
                clear = false;
                break;
            }
        }
    }
    return clear;
}

// Checks one source and settles where it goes; nullopt (with the errors shown) when
// it is refused.
std::optional<Job> PlanJob(const Arguments& args, const std::string& given, Console& console) {
    std::string error;
    const std::optional<std::string> base = SourceBase(given, error);
    if (!base) {
        console.error(error);
        return std::nullopt;
    }
    PlainTypeList sourceTypes;
    PlainTypeList targetTypes;
    if (!Inspect(given, *base, console, sourceTypes, targetTypes))
        return std::nullopt;
    const std::optional<std::int32_t> code = ChooseTarget(args, sourceTypes, targetTypes, error);
    if (!code) {
        console.error(given + ": " + error);
        return std::nullopt;
    }
    Job job;
    job.given = given;
    job.sourceBase = *base;
    job.code = *code;
    if (args.mode == Mode::Batch)
        job.targetBase = os::Utf8Name(os::NativePath(args.into) / os::NativePath(*base).filename());
    else
        job.targetBase = RemoveExtension(args.target);
    return job;
}

// Converts the sets one after another; an interruption stops the running one and
// starts no other.
int ConvertAll(const std::vector<Job>& jobs, Console& console) {
    bool allDone = true;
    for (std::size_t i = 0; i < jobs.size() && !Interrupted(); ++i) {
        const Job& job = jobs[i];
        std::string label = os::Utf8Name(os::NativePath(job.sourceBase).filename());
        if (jobs.size() > 1)
            label = "[" + std::to_string(i + 1) + "/" + std::to_string(jobs.size()) + "] " + label;
        TargetShapeType = job.code;
        ConsoleRunLog log(console);
        bool cancelled = false;
        try {
            ConsoleProgress progress(console, label);
            ConvertShapeFile(job.sourceBase, job.targetBase, log, &progress);
            cancelled = progress.cancelled();
        } catch (const std::system_error& e) {
            console.error(SystemErrorText(e));
            allDone = false;
            continue;
        }
        if (!log.lines().empty() && log.lines().back() == kDoneLine)
            continue;
        allDone = false;
        if (!cancelled)
            console.error(job.given + ": " +
                          (log.lines().empty() ? std::string("変換できませんでした") : log.lines().back()));
    }
    if (Interrupted()) {
        console.error("中止しました");
        return kExitFailed;
    }
    return allDone ? kExitDone : kExitFailed;
}

int ListTypes(const std::string& given, Console& console) {
    std::string error;
    const std::optional<std::string> base = SourceBase(given, error);
    if (!base) {
        console.error(error);
        return kExitFailed;
    }
    PlainTypeList sourceTypes;
    PlainTypeList targetTypes;
    if (!Inspect(given, *base, console, sourceTypes, targetTypes))
        return kExitFailed;
    if (sourceTypes.text().empty()) {
        console.error(given + ": シェイプタイプに名前がなく、変換先のタイプがありません");
        return kExitFailed;
    }
    console.resultLine(sourceTypes.text());
    for (const std::string& name : targetTypes.items())
        console.resultLine(name);
    return kExitDone;
}

} // namespace

int RunCommand(const Arguments& args, Console& console) {
    if (args.mode == Mode::List)
        return ListTypes(args.sources.front(), console);

    if (args.mode == Mode::Batch && !IsFolder(args.into)) {
        console.error("--into " + args.into +
                      (Exists(args.into) ? ": フォルダではありません" : ": フォルダがありません"));
        return kExitFailed;
    }
    std::vector<Job> jobs;
    bool planned = true;
    for (const std::string& given : args.sources) {
        if (Interrupted()) {
            console.error("中止しました");
            return kExitFailed;
        }
        if (std::optional<Job> job = PlanJob(args, given, console))
            jobs.push_back(std::move(*job));
        else
            planned = false;
    }
    if (!planned || !TargetsClear(jobs, console))
        return kExitFailed;
    return ConvertAll(jobs, console);
}

} // namespace korvel::cli
