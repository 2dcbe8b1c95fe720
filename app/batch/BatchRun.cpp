#include "batch/BatchRun.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "ConvertShapeFile.h"
#include "FileErrorText.h"
#include "conversion/BackgroundConversion.h"
#include "platform/NativeText.h"

namespace korvel {

namespace {

QString ErrorTextOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const std::optional<std::string> text = FileErrorText(e);
        return text ? FromUtf8(*text) : QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("変換できませんでした");
    }
}

// What a set's row shows of its run log: its last line; for a failure, from the
// line naming the file to the end (why, and what became of the earlier target).
QString OutcomeOf(const QStringList& log) {
    if (log.isEmpty())
        return QStringLiteral("変換できませんでした");
    for (qsizetype i = log.size() - 1; i >= 0; --i)
        if (log[i].startsWith(QStringLiteral("..")))
            return i + 1 < log.size() ? log.mid(i).join(u' ') : log[i];
    return log.back();
}

SetResult ResultOf(const QStringList& log) {
    std::vector<std::string> lines;
    lines.reserve(std::size_t(log.size()));
    for (const QString& line : log)
        lines.push_back(ToUtf8(line));
    switch (EndOf(lines)) {
    case ConversionEnd::Done:
        return SetResult::Done;
    case ConversionEnd::DoneNoted:
        return SetResult::DoneNoted;
    case ConversionEnd::Cancelled:
        return SetResult::Stopped;
    case ConversionEnd::Failed:
        break;
    }
    return SetResult::Failed;
}

} // namespace

QString SummaryText(const BatchCounts& counts) {
    QString text = QStringLiteral("正常終了 %1ファイル").arg(counts.done);
    if (counts.noted > 0)
        text += QStringLiteral("、空のレコードあり %1ファイル").arg(counts.noted);
    text += QStringLiteral("、失敗 %1ファイル").arg(counts.failed);
    if (counts.leftAlone > 0)
        text += QStringLiteral("、変換不要 %1ファイル").arg(counts.leftAlone);
    if (counts.notRun > 0)
        text += QStringLiteral("、未変換 %1ファイル").arg(counts.notRun);
    return counts.stopped ? QStringLiteral("中止しました。") + text : text;
}

BatchRun::BatchRun(std::vector<Job> jobs, QObject* parent)
    : QObject(parent), jobs_(std::move(jobs)), states_(jobs_.size()), current_(jobs_.size()) {
    for (const Job& job : jobs_)
        recordsTotal_ += job.records;
}

BatchRun::~BatchRun() {
    stopping_ = true;
    conversion_.reset();
}

void BatchRun::start() {
    if (running_ || jobs_.empty())
        return;
    std::vector<BackgroundConversion::Set> sets;
    sets.reserve(jobs_.size());
    for (const Job& job : jobs_)
        sets.push_back({job.sourceBase, job.targetBase, job.code});
    // One worker for the whole batch: a set starts as soon as the one before it has
    // ended, without waiting for this thread.
    conversion_ = std::make_unique<BackgroundConversion>(std::move(sets));
    // Queued: the worker sends these; they arrive here in the order it sent them.
    // A line names its set: one waiting for its commit gets its last lines while
    // a later set is under way.
    connect(
        conversion_.get(), &BackgroundConversion::logged, this,
        [this](const QString& line, int index) { states_[std::size_t(index)].log << line; }, Qt::QueuedConnection);
    connect(
        conversion_.get(), &BackgroundConversion::progressed, this,
        [this](int done, int) {
            if (current_ < states_.size()) {
                doneUnderWay_ += done - states_[current_].done;
                states_[current_].done = done;
            }
        },
        Qt::QueuedConnection);
    connect(conversion_.get(), &BackgroundConversion::setStarted, this, &BatchRun::started, Qt::QueuedConnection);
    connect(conversion_.get(), &BackgroundConversion::setEnded, this, &BatchRun::ended, Qt::QueuedConnection);
    connect(conversion_.get(), &BackgroundConversion::finished, this, &BatchRun::workerEnded, Qt::QueuedConnection);
    running_ = true;
    stopping_ = false;
    counts_ = BatchCounts();
    doneUnderWay_ = 0;
    try {
        conversion_->start();
    } catch (const std::exception& e) {
        // No thread to be had: nothing runs, the first set says why.
        conversion_.reset();
        SetState& first = states_.front();
        first.log << QString::fromLocal8Bit(e.what());
        first.outcome = first.log.back();
        first.result = SetResult::Failed;
        ++counts_.failed;
        ++ended_;
        QMetaObject::invokeMethod(this, &BatchRun::workerEnded, Qt::QueuedConnection);
    }
}

void BatchRun::stop() {
    if (!running_ || stopping_)
        return;
    stopping_ = true;
    if (conversion_)
        conversion_->cancel();
}

void BatchRun::started(int index) {
    current_ = std::size_t(index);
    states_[current_].result = SetResult::Running;
    emit setStarted(index);
}

void BatchRun::ended(int index) {
    SetState& state = states_[std::size_t(index)];
    state.seconds = conversion_->secondsOf(index);
    if (const std::exception_ptr error = conversion_->errorOf(index)) {
        state.log << ErrorTextOf(error);
        state.outcome = state.log.back();
        state.result = SetResult::Failed;
    } else {
        // By what the set's own conversion says, whether or not 中止 came meanwhile:
        // a set whose commit finished was written, one that failed failed.
        state.result = ResultOf(state.log);
        state.outcome = OutcomeOf(state.log);
    }
    switch (state.result) {
    case SetResult::Done:
        ++counts_.done;
        break;
    case SetResult::DoneNoted:
        ++counts_.noted;
        break;
    case SetResult::Stopped:
        ++counts_.notRun;
        break;
    default:
        ++counts_.failed;
        break;
    }
    const long long records = jobs_[std::size_t(index)].records;
    doneUnderWay_ -= state.done;
    if (IsWritten(state.result)) {
        recordsWritten_ += records;
        state.done = int(records);
    }
    // A set that failed is done with too; one stopped is as if never started.
    if (state.result != SetResult::Stopped)
        weightEnded_ += double(records) + 1;
    ++ended_;
    // A set that waited for its commit ends while a later one may be under way.
    if (current_ == std::size_t(index))
        current_ = jobs_.size();
    emit setEnded(index);
}

void BatchRun::workerEnded() {
    if (conversion_) {
        conversion_->join();
        conversion_.reset();
    }
    for (SetState& state : states_)
        if (state.result == SetResult::Waiting) {
            state.result = SetResult::NotRun;
            state.outcome = QStringLiteral("中止したため変換していません");
            ++counts_.notRun;
        }
    counts_.stopped = stopping_;
    running_ = false;
    stopping_ = false;
    current_ = jobs_.size();
    emit finished();
}

long long BatchRun::recordsDone() const { return recordsWritten_ + doneUnderWay_; }

double BatchRun::fraction() const {
    const double total = double(recordsTotal_) + double(jobs_.size());
    if (total <= 0)
        return 1.0;
    return std::min(1.0, (weightEnded_ + double(doneUnderWay_)) / total);
}

} // namespace korvel
