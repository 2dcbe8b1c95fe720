#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvel {

class BackgroundConversion;

// How a set of a batch ended.
enum class SetResult {
    Waiting,   // not yet started
    Running,   // under way
    Done,      // 正常終了
    DoneNoted, // converted, ending with the core's line about records it made empty
    Failed,    // its own failure line, or an error
    Stopped,   // stopped while converting: put back as it was
    NotRun,    // never started: the batch was stopped first
};

// Whether a set that ended so was written.
constexpr bool IsWritten(SetResult result) { return result == SetResult::Done || result == SetResult::DoneNoted; }

// The sets of a batch, by how they ended, for the sum.
struct BatchCounts {
    int done = 0;      // 正常終了
    int noted = 0;     // converted with a note (records made empty)
    int failed = 0;    // 失敗
    int leftAlone = 0; // 変換不要: sets the rule leaves as they are (counted by the box)
    int notRun = 0;    // 未変換: stopped and put back, never started, or not convertible
    bool stopped = false;
};

// "中止しました。正常終了 3ファイル、失敗 0ファイル、変換不要 1ファイル、未変換 2ファイル":
// sets in ファイル, each outcome apart; 正常終了 and 失敗 always, the others when any.
QString SummaryText(const BatchCounts& counts);

// One batch run: its sets converted one after another on one worker (one
// BackgroundConversion for the whole batch), small ones sharing their commits,
// each set's end classified by its own run log, and the counts. No widgets: the
// box shows what this tells, and a test can run it alone.
//
// Signals arrive on the thread that made the object, in the order the worker
// sent them; setEnded(i) comes once for every set that started, when its run log
// is complete: for a set that waited for a shared commit, after that commit,
// when later sets may have started. finished() comes last.
class BatchRun final : public QObject {
    Q_OBJECT

public:
    struct Job {
        std::string sourceBase;
        std::string targetBase;
        std::int32_t code = 0;
        long long records = 0; // for the progress of the whole batch
    };
    struct SetState {
        SetResult result = SetResult::Waiting;
        QStringList log; // the set's run-log lines, an error's text last
        QString outcome; // what its row shows: its last line, a failure's reason with it
        double seconds = 0;
        int done = 0; // records converted so far (the last report)
    };

    explicit BatchRun(std::vector<Job> jobs, QObject* parent = nullptr);
    // A set still converting is stopped and put back; its worker is joined.
    ~BatchRun() override;

    // Starts the worker. When no thread can be had, the first set fails with the
    // reason, the others are not run, and finished() is sent (queued) all the same.
    void start();
    // 中止: the set under way stops at its next report and is put back, unless its
    // records are all written by then; no further set starts. The sets waiting for
    // their shared commit are committed and end as it went for each.
    void stop();

    bool isRunning() const { return running_; }
    bool isStopping() const { return stopping_; }
    std::size_t size() const { return jobs_.size(); }
    const Job& job(std::size_t i) const { return jobs_[i]; }
    const SetState& state(std::size_t i) const { return states_[i]; }
    // The set under way (the last one started, while it converts), or size() when
    // none is.
    std::size_t current() const { return current_; }

    const BatchCounts& counts() const { return counts_; }
    int setsEnded() const { return ended_; }
    long long recordsTotal() const { return recordsTotal_; }
    // Records of the sets written, and of the sets started and not ended so far
    // (the one under way and those waiting for their commit).
    long long recordsDone() const;
    // How far the whole batch is, 0 to 1: records plus one per set, of the sets
    // ended (those stopped and put back not counted), and the records of the
    // sets started and not ended.
    double fraction() const;

signals:
    void setStarted(int index);
    void setEnded(int index);
    void finished();

private:
    void started(int index);
    void ended(int index);
    void workerEnded();

    std::vector<Job> jobs_;
    std::vector<SetState> states_;
    std::unique_ptr<BackgroundConversion> conversion_;
    std::size_t current_;
    BatchCounts counts_;
    int ended_ = 0;
    long long recordsTotal_ = 0;
    long long recordsWritten_ = 0;
    long long doneUnderWay_ = 0; // records so far of the sets started and not ended
    double weightEnded_ = 0;     // records plus one of each set ended, but those stopped
    bool running_ = false;
    bool stopping_ = false;
};

} // namespace korvel
