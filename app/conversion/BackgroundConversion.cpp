#include "conversion/BackgroundConversion.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <system_error>
#include <utility>

#include "ConversionProgress.h"
#include "ConvertShapeFile.h"
#include "RunLog.h"
#include "ShapeTypes.h"
#include "platform/NativeText.h"

namespace korvel {

namespace {

// Read on the window's thread only, when a conversion starts.
BackgroundConversion::ReportHook g_reportHook;
std::optional<std::string> g_startFailure;

// The core's run log of one set, on the worker: each line becomes a signal that
// names the set. A set waiting in a group gets its last lines when the group
// commits, maybe during a later set's conversion.
class SignalRunLog final : public RunLog {
public:
    SignalRunLog(BackgroundConversion& owner, int index) : owner_(owner), index_(index) {}
    void append(const std::string& line) override { emit owner_.logged(FromUtf8(line), index_); }

private:
    BackgroundConversion& owner_;
    int index_;
};

// The core's progress, on the worker: each report becomes a signal, and the
// answer is the cancel flag the window sets.
class SignalProgress final : public ConversionProgress {
public:
    SignalProgress(BackgroundConversion& owner, const std::atomic<bool>& cancelled,
                   const BackgroundConversion::ReportHook& hook)
        : owner_(owner), cancelled_(cancelled), hook_(hook) {}

    bool advance(int done, int total) override {
        emit owner_.progressed(done, total);
        if (hook_)
            hook_(done, total);
        return !cancelled_.load();
    }

private:
    BackgroundConversion& owner_;
    const std::atomic<bool>& cancelled_;
    const BackgroundConversion::ReportHook& hook_;
};

} // namespace

BackgroundConversion::BackgroundConversion(std::string sourceBase, std::string targetBase)
    : jobs_{{std::move(sourceBase), std::move(targetBase), std::nullopt}}, hook_(g_reportHook), errors_(1),
      seconds_(1) {}

BackgroundConversion::BackgroundConversion(std::vector<Set> sets)
    : hook_(g_reportHook), errors_(sets.size()), seconds_(sets.size()) {
    for (Set& set : sets)
        jobs_.push_back({std::move(set.sourceBase), std::move(set.targetBase), set.code});
}

void BackgroundConversion::start() {
    if (std::optional<std::string> failure = std::exchange(g_startFailure, std::nullopt))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), *failure);
    worker_ = std::thread([this] { run(); });
}

BackgroundConversion::~BackgroundConversion() {
    cancel();
    join();
}

std::exception_ptr BackgroundConversion::join() {
    if (worker_.joinable())
        worker_.join();
    return errors_.empty() ? nullptr : errors_.front();
}

void BackgroundConversion::setReportHook(ReportHook hook) { g_reportHook = std::move(hook); }

void BackgroundConversion::failNextStart(std::string reason) { g_startFailure = std::move(reason); }

void BackgroundConversion::run() {
    SignalProgress progress(*this, cancelled_, hook_);
    // One set alone commits on its own, as the window's single conversion does.
    const bool grouped = jobs_.size() > 1;
    // Each set's own log, alive until its set has ended.
    std::deque<SignalRunLog> logs;
    {
        ConversionGroup group;
        // Sets whose conversion returned and that have not been said to end: they
        // may wait in the group. Each ends, in order, once the group no longer holds it.
        std::vector<std::size_t> unsettled;
        const auto settle = [&] {
            const auto still = std::stable_partition(unsettled.begin(), unsettled.end(), [&](std::size_t i) {
                if (group.holds(logs[i]))
                    return true;
                emit setEnded(int(i));
                return false;
            });
            unsettled.erase(still, unsettled.end());
        };
        for (std::size_t i = 0; i < jobs_.size(); ++i) {
            // A set under way stops at its next report; a cancel between sets starts no other.
            if (i > 0 && cancelled_.load())
                break;
            const Job& job = jobs_[i];
            SignalRunLog& log = logs.emplace_back(*this, int(i));
            emit setStarted(int(i));
            const auto start = std::chrono::steady_clock::now();
            if (job.code)
                TargetShapeType = *job.code;
            try {
                ConvertShapeFile(job.sourceBase, job.targetBase, log, &progress, nullptr, grouped ? &group : nullptr);
            } catch (...) {
                errors_[i] = std::current_exception();
            }
            seconds_[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            unsettled.push_back(i);
            settle();
        }
        // The sets waiting are written, after a cancel too: their records are all there.
        try {
            group.commit();
        } catch (...) {
            // Sets left without their last line end as failures; the first says why.
            if (!unsettled.empty())
                errors_[unsettled.front()] = std::current_exception();
        }
        settle();
    } // the group's work is done: the earlier files of large sets are gone too
    emit finished();
}

} // namespace korvel
