#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvel {

// One conversion (ConvertShapeFile) on a thread of its own, so that the window
// goes on handling its events without ever running one of its handlers inside
// another.
//
// The worker touches no widget: its run-log lines, progress reports and its end
// reach the window as queued signals of this object, which lives on the window's
// thread; they arrive in the order the worker sent them, finished() last.
// TargetShapeType must be set before the object is made; the worker reads it once.
class BackgroundConversion final : public QObject {
    Q_OBJECT

public:
    // Called on the worker at every progress report, before it asks whether to go
    // on. Tests hold the worker there to act while a conversion certainly runs.
    using ReportHook = std::function<void(int done, int total)>;

    BackgroundConversion(std::string sourceBase, std::string targetBase);

    // A batch: sets converted one after another on the one worker, each to its own
    // code (TargetShapeType is set on the worker before each). Small sets share
    // their commits (ConversionGroup): a set may end after later ones started, once
    // the group it waits in has committed. After a cancel no further set starts,
    // and the sets waiting are committed.
    struct Set {
        std::string sourceBase;
        std::string targetBase;
        std::int32_t code = 0;
    };
    explicit BackgroundConversion(std::vector<Set> sets);
    // Cancels a conversion still running and waits for its worker: nothing it may
    // write to outlives this object.
    ~BackgroundConversion() override;

    // Starts the worker. Connect to the signals first: what the worker sends
    // before a connection is made is lost.
    void start();

    // Stops the conversion at its next progress report; it then removes what it wrote.
    void cancel() { cancelled_.store(true); }

    // After finished(): waits for the worker to end and gives the exception the
    // conversion ended with, or none.
    std::exception_ptr join();
    // After setEnded(index): the exception that set's conversion ended with, or none.
    std::exception_ptr errorOf(int index) const { return errors_[std::size_t(index)]; }
    // After setEnded(index): how long that set's conversion took on the worker (a
    // shared commit counts for the set whose conversion made it).
    double secondsOf(int index) const { return seconds_[std::size_t(index)]; }

    // For conversions started from now on; empty for none.
    static void setReportHook(ReportHook hook);
    // For tests: the next start() throws as making the thread does when the system
    // has none to give, with `reason` as the error's text.
    static void failNextStart(std::string reason);

signals:
    // A run-log line of set `index` (0 for a single conversion).
    void logged(const QString& line, int index);
    // The set under way (the one last started) is so far.
    void progressed(int done, int total);
    // A batch's set `index` starts; it has ended (its run log complete). Between
    // the two, other sets may start and end.
    void setStarted(int index);
    void setEnded(int index);
    void finished();

private:
    void run();

    struct Job {
        std::string sourceBase;
        std::string targetBase;
        std::optional<std::int32_t> code; // none: TargetShapeType as set before
    };
    std::vector<Job> jobs_;
    std::atomic<bool> cancelled_{false};
    ReportHook hook_;
    // Each written by the worker before it sends setEnded() of its set.
    std::vector<std::exception_ptr> errors_;
    std::vector<double> seconds_;
    std::thread worker_;
};

} // namespace korvel
