#include "ConvertCommand.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ConvertShapeFile.h"
#include "FileErrorText.h"
#include "ShapeTypes.h"
#include "batch/BatchPlan.h"
#include "os/FileSystem.h"
#include "platform/Interrupt.h"
#include "shapefile/PathExtension.h"

namespace korvel::cli {

namespace {

// One source and where it goes.
struct Job {
    std::string given; // the source as named on the command line
    std::string sourceBase;
    std::string targetBase;
    std::int32_t code = 0;
    std::string leftAlone;            // why the rule leaves the set as it is; empty: it is converted
    std::shared_ptr<KeptSource> kept; // the set as its look left it open, if it did
};

// Inspects the source as the window does when it is opened. Nothing when the core
// cannot open it; the error has then been shown.
std::optional<batch::Inspection> Inspect(const std::string& given, const std::string& base, Console& console,
                                         bool keepOpen = false) {
    batch::Inspection inspection = batch::Inspect(base, keepOpen);
    if (inspection.opened)
        return inspection;
    for (const std::string& line : inspection.log)
        console.logLine(line);
    // The reason, when the core knows it, follows "..cannot open".
    console.error(given + ": 開けません" + (inspection.reason.empty() ? std::string() : "。" + inspection.reason));
    return std::nullopt;
}

// Checks one source and settles where it goes; nullopt (with the errors shown) when
// it is refused.
std::optional<Job> PlanJob(const Arguments& args, const std::string& given, Console& console) {
    std::string error;
    const std::optional<std::string> base = batch::SourceBase(given, error);
    if (!base) {
        console.error(error);
        return std::nullopt;
    }
    // One set, converted right after this look: it stays open for the conversion,
    // which then need not read its index again. With more sets every look comes
    // before the first conversion, and each set is opened again for its own.
    const bool keepOpen = args.mode != Mode::Batch && args.sources.size() == 1;
    std::optional<batch::Inspection> inspection = Inspect(given, *base, console, keepOpen);
    if (!inspection)
        return std::nullopt;
    Job job;
    if (args.rule) {
        const batch::RuleChoice choice = batch::ChooseByRule(inspection->type, *args.rule);
        if (choice.kind == batch::RuleChoice::Kind::NoTarget) {
            console.error(given + ": " + choice.reason);
            return std::nullopt;
        }
        if (choice.kind == batch::RuleChoice::Kind::LeftAlone) {
            job.given = given;
            job.sourceBase = *base;
            job.leftAlone = choice.reason;
            return job;
        }
        job.code = *ShapeTypeCode(choice.target);
    } else {
        // The asked-for type, otherwise the list's first entry, as the window selects it.
        const std::string chosen = args.typeName
                                       ? *args.typeName
                                       : (inspection->targets.empty() ? std::string() : inspection->targets.front());
        const std::optional<std::int32_t> code = batch::TargetCode(inspection->type, chosen, error);
        if (!code) {
            console.error(given + ": " + error);
            return std::nullopt;
        }
        job.code = *code;
    }
    job.given = given;
    job.sourceBase = *base;
    job.kept = std::move(inspection->kept);
    if (args.mode == Mode::Batch)
        job.targetBase = batch::TargetIn(args.into, *base);
    else
        job.targetBase = ChosenBaseName(args.target);
    return job;
}

// Refuses targets that would be written over a source, and two sets written under
// one name. Every clash gets its line.
bool TargetsClear(const std::vector<Job>& jobs, Console& console) {
    std::vector<batch::PlannedSet> sets;
    sets.reserve(jobs.size());
    for (const Job& job : jobs)
        if (job.leftAlone.empty())
            sets.push_back({job.given, job.sourceBase, job.targetBase});
    const std::vector<batch::Clash> clashes = batch::TargetClashes(sets);
    for (const batch::Clash& clash : clashes)
        console.error(clash.message);
    return clashes.empty();
}

// Converts the sets one after another; an interruption stops the running one and
// starts no other. A set the rule leaves alone is named and counts as done. A set
// whose commit finished before the conversion heard the signal is written all
// the same: when every set ended 正常終了, nothing was stopped, and the run is a
// success. Small sets of a batch share their commits (ConversionGroup): the
// lines of a set that starts while others wait for their commit are written
// after theirs, so that each set's lines stay together and in order; an
// interruption lets the sets waiting commit.
int ConvertAll(const std::vector<Job>& jobs, Console& console) {
    struct Converted {
        const Job* job;
        std::unique_ptr<ConsoleRunLog> log;
        bool cancelled;
        std::string error; // the file error that ended it, when one did
    };
    bool allDone = true;
    std::size_t started = 0;
    const bool grouped = jobs.size() > 1;
    ConversionGroup group;
    std::vector<Converted> waiting; // in order; the last ones may wait for the group's commit
    auto settle = [&] {
        for (Converted& set : waiting) {
            set.log->release();
            if (!set.error.empty()) {
                console.error(set.error);
                allDone = false;
                continue;
            }
            const std::vector<std::string>& lines = set.log->lines();
            if (!lines.empty() && lines.back() == kDoneLine)
                continue;
            allDone = false;
            if (!set.cancelled)
                console.error(set.job->given + ": " +
                              (lines.empty() ? std::string("変換できませんでした") : lines.back()));
        }
        waiting.clear();
    };
    for (std::size_t i = 0; i < jobs.size() && !Interrupted(); ++i, ++started) {
        const Job& job = jobs[i];
        if (!job.leftAlone.empty()) {
            if (group.empty())
                settle();
            console.resultLine(job.given + ": " + job.leftAlone);
            continue;
        }
        std::string label = os::Utf8Name(os::NativePath(job.sourceBase).filename());
        if (jobs.size() > 1)
            label = "[" + std::to_string(i + 1) + "/" + std::to_string(jobs.size()) + "] " + label;
        TargetShapeType = job.code;
        // While earlier sets wait for their commit, this one's lines wait after theirs.
        waiting.push_back(Converted{&job, std::make_unique<ConsoleRunLog>(console, !group.empty()), false, {}});
        Converted& set = waiting.back();
        try {
            ConsoleProgress progress(console, label);
            ConvertShapeFile(job.sourceBase, job.targetBase, *set.log, &progress, job.kept, grouped ? &group : nullptr);
            set.cancelled = progress.cancelled();
        } catch (const std::system_error& e) {
            set.error = FileErrorText(e).value_or(e.what());
        }
        if (group.empty())
            settle();
    }
    group.commit();
    settle();
    if (allDone && started == jobs.size())
        return kExitDone;
    if (Interrupted()) {
        console.error("中止しました");
        return kExitFailed;
    }
    return kExitFailed;
}

int ListTypes(const std::string& given, Console& console) {
    std::string error;
    const std::optional<std::string> base = batch::SourceBase(given, error);
    if (!base) {
        console.error(error);
        return kExitFailed;
    }
    const std::optional<batch::Inspection> inspection = Inspect(given, *base, console);
    if (!inspection)
        return kExitFailed;
    if (inspection->type.empty()) {
        console.error(given + ": シェープタイプに名前がなく、変換先のタイプがありません");
        return kExitFailed;
    }
    console.resultLine(inspection->type);
    for (const std::string& name : inspection->targets)
        console.resultLine(name);
    return kExitDone;
}

} // namespace

int RunCommand(const Arguments& args, Console& console) {
    if (args.mode == Mode::List)
        return ListTypes(args.sources.front(), console);

    if (args.mode == Mode::Batch) {
        if (const std::optional<std::string> problem = batch::OutputFolderProblem(args.into)) {
            console.error("--into " + args.into + ": " + *problem);
            return kExitFailed;
        }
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
