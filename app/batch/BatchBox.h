#pragma once

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace korvel {

namespace batch {
enum class Rule;
}
class BackgroundConversion;

// The batch box (一括変換): many sets converted into one folder, each under its own
// name, one after another on the conversion thread, through the same core and the
// same commit as the main window's single conversion. A window of its own.
//
// One row per set: the source, its type as 参照 reads it, the target type picked
// from that set's own list, and the outcome. A rule above the rows sets every row's
// target at once. The batch is checked as korvel-convert --into checks it before the
// first set is written.
class BatchBox final : public QWidget {
    Q_OBJECT

public:
    // `busyElsewhere` tells whether the main window converts: the box then opens and
    // converts nothing (shapelib keeps process-wide state that one conversion at a
    // time may touch).
    explicit BatchBox(std::function<bool()> busyElsewhere, QWidget* parent = nullptr);
    ~BatchBox() override;

    // Lists the sets that files and folders name: a file its set (whatever its
    // extension), a folder the shape files in it (and in its sub-folders when サブ
    // フォルダも含める is checked). A set already listed is not listed again. Nothing
    // while a conversion runs.
    void AddPaths(const QStringList& paths);

    // From 変換実行 until the last set of the batch has ended and its worker is joined.
    bool isRunning() const { return running_; }

    // The rows' run logs, as 実行ログをコピー puts them on the clipboard.
    QString RunLogText() const;

    // "正常終了 37件、失敗 2件": the last batch's sum; empty before one ends.
    QString Summary() const;

signals:
    // A batch has ended: every row shows its outcome, its worker is joined, and the
    // box closed if that was asked meanwhile.
    void batchFinished();
    // The preview of a row's set asked for (a double click, Ctrl+P), or the current
    // row changed (`opened` false: shown where a preview is open already). The
    // names are base names; `target` is the set a conversion of the row wrote,
    // else empty.
    void previewRequested(const QString& source, const QString& target, bool opened);

public slots:
    void Run();  // 変換実行
    void Stop(); // 中止: the running set is put back, no further set starts

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row;

    void AddSet(const QString& shown);
    void ApplyRule(Row& row);
    batch::Rule CurrentRule() const;
    void RuleChosen(int index);
    void RemoveSelected();
    void BrowseFiles();
    void BrowseFolder();
    void CopyRunLog();
    void SetOutcome(Row& row, const QString& text);
    // The current row's set to the preview (previewRequested).
    void PreviewCurrent(bool open);
    bool HandleDrop(QDropEvent* event);

    // The sets one after another.
    void StartBatch();
    void SetStarted(int index);
    void SetEnded(int index);
    void WorkerEnded();
    void BatchEnded();
    void ShowProgress(int done, int total);
    void Lock(bool running);

    std::function<bool()> busyElsewhere_;
    QComboBox* rule_;
    QCheckBox* subfolders_;
    QTableWidget* table_;
    QLineEdit* output_;
    QPushButton* addFiles_;
    QPushButton* addFolder_;
    QPushButton* remove_;
    QPushButton* browseOutput_;
    QPushButton* copyLog_;
    QPushButton* run_;
    QPushButton* stop_;
    QPushButton* close_;
    QLabel* overallText_;
    QProgressBar* overall_;
    QLabel* currentText_;
    QProgressBar* current_;
    QLabel* summary_;

    std::vector<std::unique_ptr<Row>> rows_;

    // The batch under way: its rows in order, the one converting, its worker.
    struct Job {
        Row* row;
        std::string targetBase;
        std::int32_t code;
    };
    std::vector<Job> jobs_;
    std::size_t next_ = 0;
    double weightDone_ = 0; // records (plus one per set) of the sets ended
    double weightTotal_ = 0;
    long long recordsDone_ = 0; // records of the sets ended
    long long recordsTotal_ = 0;
    std::unique_ptr<BackgroundConversion> conversion_;
    bool running_ = false;
    bool stopping_ = false;
    bool closeAfterRun_ = false;
    int done_ = 0;
    int failed_ = 0;
    int notConverted_ = 0;
    int leftAlone_ = 0; // sets the rule leaves as they are
    QString summaryText_;
};

} // namespace korvel
