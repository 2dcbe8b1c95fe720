#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace korvel {

namespace batch {
enum class Rule;
}
class BatchListing;
class BatchModel;
struct BatchSet;
class BatchRun;

// The batch box (一括変換): many sets converted into one folder, each under its own
// name, one after another on the conversion thread, through the same core and the
// same commit as the main window's single conversion. A window of its own.
//
// It lays out three parts: the list (BatchModel, one row per set, shown in a table
// whose target column is edited through the set's own list), the listing of what
// is added (BatchListing, off this thread), and the run (BatchRun). A rule above
// the rows sets every row's target at once. The batch is checked as
// korvel-convert --into checks it before the first set is written.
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
    // while a conversion runs. The listing goes on after this returns; rows appear
    // as they are read, and listingFinished() comes at its end.
    void AddPaths(const QStringList& paths);

    // From 変換実行 until the last set of the batch has ended and its worker is joined.
    bool isRunning() const;
    // While added files and folders are being read.
    bool isListing() const { return listing_ != nullptr; }

    const BatchModel& model() const { return *model_; }

    // Every row (source, types, records, output, result, time, run log) and the
    // sum, as comma-separated values; 実行ログを保存… writes it (UTF-8 with a BOM)
    // and 実行ログをコピー puts it on the clipboard.
    QString RunLogText() const;

    // "正常終了 37ファイル、失敗 2ファイル": the last batch's sum; empty before one ends.
    QString Summary() const { return summaryText_; }

signals:
    // A batch has ended: every row shows its outcome, its worker is joined, and the
    // box closed if that was asked meanwhile.
    void batchFinished();
    void listingFinished();
    // The preview of the current row's set asked for (a double click, Ctrl+P), or
    // the current row changed (`open` false: shown where a preview is open
    // already). Base names; `target` is the set the row's conversion wrote, else empty.
    void previewRequested(const QString& source, const QString& target, bool open);

public slots:
    void Run();  // 変換実行
    void Stop(); // 中止: the running set is put back, no further set starts; or the listing stops

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartListing(const QStringList& paths);
    void TakeListed();
    void ListingEnded();
    void FitColumns();
    // What is said of a folder added without a set in it.
    QString EmptyFolderText(const QString& folder) const;
    void SubfoldersToggled();
    void ApplyRule(BatchSet& set) const;
    void PlaceOutput(BatchSet& set, const std::string& into) const;
    std::string Suffix() const;
    batch::Rule CurrentRule() const;
    void RuleChosen(int index);
    void RemoveSelected();
    void BrowseFiles();
    void BrowseFolder();
    void CopyRunLog();
    void SaveRunLog();
    void OpenOutputFolder();
    void ShowDetails();
    void PreviewCurrent(bool open);
    void UpdateOutputs();
    bool HandleDrop(QDropEvent* event);
    std::string OutputFolder() const;

    void SetStarted(int job);
    void SetEnded(int job);
    void BatchEnded();
    void Paint();
    void FlushRows();
    void Lock();

    std::function<bool()> busyElsewhere_;
    BatchModel* model_;
    QComboBox* rule_;
    QCheckBox* subfolders_;
    QLabel* folder_;
    QTableView* table_;
    QLabel* details_;
    QLineEdit* output_;
    QLineEdit* suffix_;
    QPushButton* addFiles_;
    QPushButton* addFolder_;
    QPushButton* remove_;
    QPushButton* browseOutput_;
    QPushButton* copyLog_;
    QPushButton* saveLog_;
    QPushButton* openOutput_;
    QPushButton* runButton_;
    QPushButton* stop_;
    QPushButton* close_;
    QLabel* overallText_;
    QProgressBar* overall_;
    QLabel* currentText_;
    QProgressBar* current_;
    QLabel* summary_;
    // Progress and rows are painted from this, at most every 50 ms, never per set.
    QTimer* paintTimer_;

    // What was added, for listing again when サブフォルダも含める changes, and the
    // sets removed by hand since.
    QStringList added_;
    std::set<std::string> removed_;
    std::unique_ptr<BatchListing> listing_;
    QStringList pendingPaths_; // added while a listing was under way

    // The batch under way: its rows in the order of its jobs.
    std::unique_ptr<BatchRun> batch_;
    std::vector<int> jobRows_;
    int leftAlone_ = 0;
    int notConvertible_ = 0;
    int firstDirty_ = -1; // rows changed since the last paint
    int lastDirty_ = -1;
    QString lastOutputFolder_; // of the last batch, for 出力フォルダを開く
    bool closeAfterRun_ = false;
    QString summaryText_;
};

} // namespace korvel
