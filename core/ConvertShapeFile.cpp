#include "ConvertShapeFile.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ShapeTypes.h"
#include "commit/GroupCommit.h"
#include "commit/SetRecovery.h"
#include "commit/SetTransaction.h"
#include "commit/WorkingNames.h"
#include "conversion/AttributeCopy.h"
#include "conversion/ProgressClock.h"
#include "io/FileCopy.h"
#include "io/SameFile.h"
#include "os/FileSystem.h"
#include "shapefile/KeptSource.h"
#include "shapefile/RecordConverter.h"
#include "shapefile/ShapeReader.h"
#include "shapefile/ShapeSet.h"
#include "shapefile/ShapeWriter.h"
#include "text/FailureReason.h"

namespace korvel {

namespace {

// The last line of a conversion whose records did not all come through.
const char* const kNotedLineStart = "終了: ";
// The start of the line a stopped conversion ends with.
const char* const kCancelledLineStart = "変換を中止しました（";
// After 中止 nothing of the run is left; an earlier set of the target's name stays as it was.
std::string CancelledLine(const SetTransaction& files) {
    return files.hadEarlierSet() ? "変換を中止しました（以前の出力ファイルは元のまま残っています）"
                                 : "変換を中止しました（出力ファイルは作成していません）";
}
// A source file that another program cut short, rewrote or replaced while the
// conversion read it: what was read is a mixture of two states of the set.
std::string SourceChangedLine(const std::string& file, const SetTransaction& files) {
    return "入力ファイル「" + file + "」が変換中に変更されました。変換を中止しました" +
           (files.hadEarlierSet() ? "（以前の出力ファイルは元のまま残っています）"
                                  : "（出力ファイルは作成していません）");
}

const char* const kTargetBusyLine =
    "ほかの Korvel の変換がこの出力ファイルに書き込み中です。終わってからもう一度実行してください";

// The lines after "..cannot write": why, and where that leaves the target.
// Whether there was an earlier set is asked only then: where the earlier set was
// kept, it is there now as it was before the commit.
void ReportCommitFailure(const CommitFailure& failure, const SetTransaction& files, RunLog& log) {
    log.append(FailureReason(failure.code, failure.file));
    switch (failure.outcome) {
    case CommitFailure::Outcome::EarlierKept:
        log.append(files.hadEarlierSet() ? "以前の出力ファイルは元のまま変わっていません"
                                         : "出力ファイルは作成していません");
        break;
    case CommitFailure::Outcome::NotRestored:
        log.append("以前の出力ファイルを元に戻せませんでした。次にこのファイルを開くか出力先にしたときに元に戻します");
        break;
    case CommitFailure::Outcome::NotConfirmed:
        log.append("出力ファイルは置き換えましたが、ディスクへの書き込みを確認できませんでした");
        break;
    }
}

// How often a source is opened again while other runs keep replacing it.
constexpr int kOpenAttempts = 5;

// Lines naming single records stop after this many of a kind; the totals are
// still given in the last line.
constexpr int kMaxRecordLines = 10;

std::string TypeText(std::int32_t code) {
    if (auto name = ShapeTypeName(code))
        return *name;
    return std::to_string(code);
}

// Why a conversion must not start, or nothing.
std::optional<std::string> Refusal(const ShapeReader& source, const ShapeSet& sourceSet, const ShapeSet& targetSet,
                                   std::int32_t target) {
    if (!IsTargetTypeOf(source.shapeType(), target))
        return TypeRefusalReason(TypeText(source.shapeType()), TypeText(target));
    // Nothing may be created or replaced over a file that is being read.
    std::vector<std::string> sourceFiles = source.openedFiles();
    sourceFiles.push_back(sourceSet.attributeFile);
    std::vector<std::string> targetFiles = targetSet.files();
    for (const auto& [extension, path] : sourceSet.sidecars) {
        sourceFiles.push_back(path);
        targetFiles.push_back(targetSet.file(extension));
    }
    if (auto shared = FirstSharedFile(sourceFiles, targetFiles))
        return "出力ファイルが入力ファイルと同じです: " + *shared;
    return std::nullopt;
}

// The identity of the file ShapeSet::Source found under `set.files()[index]`.
std::optional<os::FileIdentity> FoundIdentity(const ShapeSet& set, std::size_t index) {
    const os::FileFacts* found = set.foundAt(index);
    return found && found->record ? std::optional(found->record->identity) : std::nullopt;
}

// The folder that `base` names its files in, when nothing has that name; shown
// without its closing separator.
std::optional<std::string> MissingFolderOf(const std::string& base) {
    const std::size_t start = os::FileNameStart(base);
    if (start == 0)
        return std::nullopt; // the working directory
    std::string folder = base.substr(0, start);
    const auto separator = [](char c) { return c == '/' || (os::kWindowsPaths && c == '\\'); };
    while (folder.size() > 1 && separator(folder.back()) && folder[folder.size() - 2] != ':')
        folder.pop_back();
    if (os::KindOf(folder) != os::FileKind::Missing)
        return std::nullopt;
    return folder;
}

std::string WhyNotCarried(const SHPObject& record, const RecordConverter& converter, std::int32_t target) {
    if (!converter.takesType(record.nSHPType))
        return " のタイプ " + TypeText(record.nSHPType) + " は " + TypeText(target) + " にできません";
    if (record.nVertices < 1)
        return " には頂点がありません";
    if (!IsTargetTypeOf(record.nSHPType, target)) // a multipoint of several vertices into a point file
        return " の " + TypeText(record.nSHPType) + " は頂点が " + std::to_string(record.nVertices) + " 個あり " +
               TypeText(target) + " にできません";
    return " にはパートがありません";
}

// Records that did not come through, counted and named in the run log.
class RecordLosses {
public:
    explicit RecordLosses(RunLog& log) : log_(log) {}

    void unreadable(int index) {
        if (++unreadable_ <= kMaxRecordLines)
            log_.append("レコード " + std::to_string(index) + " を読み込めません（空のレコードを書き込みました）");
        if (unreadable_ == kMaxRecordLines + 1)
            log_.append("（これ以降の読み込めないレコードは表示しません）");
    }
    void replaced(int index, const SHPObject& record, const RecordConverter& converter, std::int32_t target) {
        if (++replaced_ <= kMaxRecordLines)
            log_.append("レコード " + std::to_string(index) + WhyNotCarried(record, converter, target) +
                        "（空のレコードを書き込みました）");
        if (replaced_ == kMaxRecordLines + 1)
            log_.append("（これ以降の変換できないレコードは表示しません）");
    }

    // kDoneLine only when every record came through.
    std::string finalLine() const {
        if (unreadable_ == 0 && replaced_ == 0)
            return kDoneLine;
        std::string counts;
        if (unreadable_ > 0)
            counts = "読み込めないレコード " + std::to_string(unreadable_) + " 件";
        if (replaced_ > 0)
            counts +=
                (counts.empty() ? "" : "と") + std::string("変換できないレコード ") + std::to_string(replaced_) + " 件";
        return kNotedLineStart + counts + "を空のレコードにしました";
    }

private:
    RunLog& log_;
    int unreadable_ = 0;
    int replaced_ = 0;
};

enum class Outcome { Done, Cancelled, WriteFailed };

// Every record of the source, in order, converted and appended to the target.
Outcome CopyRecords(ShapeReader& source, ShapeWriter& output, std::int32_t target, ProgressClock& clock,
                    RecordLosses& losses) {
    const RecordConverter converter(target);
    const int count = source.recordCount();
    output.expectRecords(count);
    for (int i = 0; i < count; ++i) {
        if (!clock.keepGoing(i, count))
            return Outcome::Cancelled;
        ShapeObject record = source.read(i);
        const RecordConverter::Route route = converter.route(record.get());
        if (!record)
            losses.unreadable(i); // written as null: the records stay aligned with the table's rows
        else if (record->nSHPType != SHPT_NULL && route == RecordConverter::Route::Null)
            losses.replaced(i, *record, converter, target);
        ShapeObject written = converter.convert(std::move(record), route);
        if (!written || !output.append(*written))
            return Outcome::WriteFailed;
    }
    return Outcome::Done;
}

} // namespace

void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log) {
    ConvertShapeFile(sourceBase, targetBase, log, nullptr);
}

void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log,
                      ConversionProgress* progress) {
    ConvertShapeFile(sourceBase, targetBase, log, progress, nullptr);
}

void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log,
                      ConversionProgress* progress, const std::shared_ptr<KeptSource>& kept) {
    ConvertShapeFile(sourceBase, targetBase, log, progress, kept, nullptr);
}

struct ConversionGroup::Waiting {
    std::unique_ptr<SetTransaction> files;
    RunLog* log;
    std::string targetBase;
    std::string finalLine; // the line that follows a commit that went through
};

class ConversionGroup::Finisher {
public:
    Finisher() : thread_([this] { run(); }) {}
    ~Finisher() {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void add(std::unique_ptr<SetTransaction> files) {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            queue_.push_back(std::move(files));
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            std::unique_ptr<SetTransaction> files = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            files.reset(); // its backups, then its lock
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<SetTransaction>> queue_;
    bool stopping_ = false;
    std::thread thread_; // last: it starts once the rest is made
};

ConversionGroup::ConversionGroup() = default;

ConversionGroup::~ConversionGroup() {
    commit();
    finisher_.reset();
}

void ConversionGroup::finishLater(std::unique_ptr<SetTransaction> files) {
    if (!finisher_) {
        try {
            finisher_ = std::make_unique<Finisher>();
        } catch (const std::system_error&) {
            return; // no thread to be had: `files` frees its backups here, now
        }
    }
    finisher_->add(std::move(files));
}

void ConversionGroup::add(std::unique_ptr<Waiting> set) {
    if (!waiting_.empty() && waiting_.front()->files->names().folder() != set->files->names().folder())
        commit();
    if (waiting_.empty())
        firstAdded_ = std::chrono::steady_clock::now();
    waiting_.push_back(std::move(set));
    if (waiting_.size() >= kLargest || std::chrono::steady_clock::now() - firstAdded_ >= kLongestWait)
        commit();
}

void ConversionGroup::commitIfDue() {
    if (!waiting_.empty() && std::chrono::steady_clock::now() - firstAdded_ >= kLongestWait)
        commit();
}

bool ConversionGroup::holds(const RunLog& log) const {
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [&log](const std::unique_ptr<Waiting>& set) { return set->log == &log; });
}

void ConversionGroup::commit() {
    if (waiting_.empty())
        return;
    std::vector<std::unique_ptr<Waiting>> sets = std::move(waiting_);
    waiting_.clear();
    std::vector<std::vector<std::string>> orders;
    orders.reserve(sets.size());
    for (const auto& set : sets)
        orders.push_back(set->files->commitOrder());
    std::vector<GroupMember> members;
    members.reserve(sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i)
        members.push_back(GroupMember{&sets[i]->files->names(), orders[i]});
    const std::vector<std::optional<CommitFailure>> failures = CommitGroup(members);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        Waiting& set = *sets[i];
        set.files->committed(failures[i]);
        if (failures[i]) {
            set.log->append("..cannot write " + set.targetBase);
            ReportCommitFailure(*failures[i], *set.files, *set.log);
        } else {
            set.log->append(set.finalLine);
        }
        set.files.reset(); // the set's lock goes with it
    }
}

void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log,
                      ConversionProgress* progress, const std::shared_ptr<KeptSource>& kept, ConversionGroup* group) {
    // Sets that waited long enough commit before this one starts, whether or not
    // it joins them.
    if (group)
        group->commitIfDue();
    // What the look kept open is this conversion's to use or close: it holds the
    // set's files open (on Windows, no other run may replace them meanwhile).
    std::unique_ptr<ShapeReader> keptReader = kept ? std::move(kept->reader) : nullptr;
    if (const auto refusal = RecoverSet(SetBaseName(sourceBase))) {
        log.append("..cannot open " + sourceBase);
        log.append(RecoveryRefusalReason(*refusal, ShapeSet::Target(sourceBase).shapeFile));
        return;
    }
    // Every file of the source is opened at once, and all of them from one state of
    // the set: where another run's commit replaced a file in between (a name now
    // names another file), the commit is waited for and the set opened again.
    ShapeSet sourceSet;
    std::unique_ptr<ShapeReader> opened;
    std::optional<SourceTables> tables;
    const std::string sourceLayer = SetBaseName(sourceBase);
    const WorkingNames sourceNames(sourceLayer);
    for (int attempt = 1;; ++attempt) {
        tables.reset();
        opened.reset();
        sourceSet = ShapeSet::Source(sourceBase);
        std::pair<std::optional<os::FileIdentity>, std::optional<os::FileIdentity>> shapeFiles;
        if (keptReader && kept->set.shapeFile == sourceSet.shapeFile && kept->set.indexFile == sourceSet.indexFile &&
            kept->unchanged()) {
            // The files the look opened, as they were then.
            shapeFiles = {kept->shapeFile->identity, kept->indexFile->identity};
            opened = std::move(keptReader);
        } else {
            keptReader.reset();
            // What the names held just before the opening, as the set was found.
            shapeFiles = {FoundIdentity(sourceSet, 0), FoundIdentity(sourceSet, 1)};
            opened = std::make_unique<ShapeReader>(sourceSet);
        }
        if (!opened->isOpen())
            break;
        tables.emplace(sourceSet);
        if (!os::NameTaken(sourceNames.journalFile()) && tables->unchanged() &&
            shapeFiles == std::pair(os::IdentityOf(sourceSet.shapeFile), os::IdentityOf(sourceSet.indexFile)))
            break;
        auto refusal = RecoverSet(sourceLayer);
        if (!refusal && attempt == kOpenAttempts)
            refusal = RecoveryRefusal{RecoveryRefusal::Why::CommitRunning, sourceNames.journalFile(), {}, {}, {}};
        if (refusal) {
            log.append("..cannot open " + sourceBase);
            log.append(RecoveryRefusalReason(*refusal, ShapeSet::Target(sourceBase).shapeFile));
            return;
        }
    }
    ShapeReader& source = *opened;
    if (!source.isOpen()) {
        log.append("..cannot open " + sourceBase);
        if (const auto& reason = source.failureReason())
            log.append(*reason);
        return;
    }
    const std::int32_t target = TargetShapeType;
    const ShapeSet targetSet = ShapeSet::Target(targetBase);
    if (auto refusal = Refusal(source, sourceSet, targetSet, target)) {
        log.append(*refusal);
        return;
    }
    // Fast reads leave a record's missing Z and M arrays unset; only a 2-D target
    // never reads them, and points always carry all four (RecordConverter).
    if (IsPlainType(target) || IsPointType(source.shapeType()))
        source.useFastReads();

    // A name without a file part ("" or a folder) would make hidden ".shp" files.
    if (os::NativePath(targetSet.shapeFile).filename() == ".shp") {
        log.append("..cannot create " + targetBase);
        log.append(NamelessTargetReason(targetBase));
        return;
    }
    // A missing folder is named as such, not as a file that was not found.
    if (const auto folder = MissingFolderOf(targetBase)) {
        log.append("..cannot create " + targetBase);
        log.append(MissingTargetFolderReason(*folder));
        return;
    }
    // A large set converts and commits on its own, after the sets waiting.
    const bool joinsGroup = group && source.recordCount() <= ConversionGroup::kLargestRecordCount;
    if (group && !joinsGroup)
        group->commit();
    auto transaction = std::make_unique<SetTransaction>(targetSet);
    SetTransaction& files = *transaction;
    if (const auto& unavailable = files.unavailable()) {
        log.append("..cannot create " + targetBase);
        if (unavailable->busy)
            log.append(kTargetBusyLine);
        else if (unavailable->refusal)
            log.append(RecoveryRefusalReason(*unavailable->refusal, targetSet.shapeFile));
        else
            log.append(FailureReason(unavailable->error, unavailable->file));
        return;
    }
    ShapeWriter output(files.layer(), target);
    // The pair is written under working names; the user knows the final ones.
    const auto shownTarget = [&targetSet](const std::string& path) {
        return targetSet.file(os::Utf8Name(os::NativePath(path).extension()));
    };
    const auto failed = [&](const std::string& line) {
        log.append(line + targetBase);
        if (auto reason = output.failureReason(shownTarget))
            log.append(*reason);
    };
    if (!output.isOpen()) {
        failed("..cannot create ");
        return;
    }
    log.append("処理中.." + std::to_string(source.recordCount()) + "件");
    AttributeCopy attributes(*tables, files); // a large table starts copying now

    ProgressClock clock(progress);
    RecordLosses losses(log);
    const Outcome outcome = CopyRecords(source, output, target, clock, losses);
    // Every record read: were the files they came from written to meanwhile?
    const std::optional<std::string> rewritten = source.writtenSinceOpened();
    source.close();
    const bool written = output.close();
    if (outcome == Outcome::Cancelled) {
        log.append(CancelledLine(files));
        return;
    }
    if (outcome == Outcome::WriteFailed || !written) {
        failed("..cannot write ");
        return;
    }
    if (rewritten) {
        log.append(SourceChangedLine(*rewritten, files));
        return;
    }
    if (!clock.finalStep(source.recordCount())) {
        log.append(CancelledLine(files));
        return;
    }
    try {
        if (!attributes.finish(clock, source.recordCount())) {
            log.append(CancelledLine(files));
            return;
        }
    } catch (const SourceChanged& changed) {
        log.append(SourceChangedLine(changed.path, files));
        return;
    }
    if (joinsGroup && !attributes.alongside()) {
        group->add(std::unique_ptr<ConversionGroup::Waiting>(
            new ConversionGroup::Waiting{std::move(transaction), &log, targetBase, losses.finalLine()}));
        return;
    }
    const auto failure = group ? files.commitLeavingBackups() : files.commit();
    if (failure) {
        log.append("..cannot write " + targetBase);
        ReportCommitFailure(*failure, files, log);
        return;
    }
    log.append(losses.finalLine());
    if (group)
        group->finishLater(std::move(transaction));
}

ConversionEnd EndOf(const std::vector<std::string>& log) {
    if (log.empty())
        return ConversionEnd::Failed;
    const std::string& last = log.back();
    if (last == kDoneLine)
        return ConversionEnd::Done;
    if (last.rfind(kCancelledLineStart, 0) == 0)
        return ConversionEnd::Cancelled;
    if (last.rfind(kNotedLineStart, 0) == 0)
        return ConversionEnd::DoneNoted;
    return ConversionEnd::Failed;
}

} // namespace korvel
