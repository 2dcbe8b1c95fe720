#pragma once

#include <QWidget>

#include <memory>

#include "ComboBoxTypeList.h"
#include "MemoRunLog.h"

class QDropEvent;

namespace korvel {
class BatchBox;
class PreviewWindow;
class ConversionProgressDialog;
class BackgroundConversion;
} // namespace korvel

namespace Ui {
class TKorvelF;
}

// The tool's one window: source and target names, their browse buttons, the two
// type lists, the convert and close buttons and the run log.
class TKorvelF : public QWidget {
    Q_OBJECT

public:
    explicit TKorvelF(QWidget* parent = nullptr);
    ~TKorvelF() override;

    // The filter of both file dialogs.
    static const QString kShapeFileFilter;

    // True from Button4Click until the conversion it started on its worker thread
    // has ended and been joined. The window handles its events meanwhile; its
    // buttons and drops then start nothing, and closing it stops the conversion first.
    bool isConverting() const { return conversion_ != nullptr; }

    // A file named on the command line (korvel FILE.shp, a file manager's "Open
    // with"): opened as the source as if chosen with 参照.
    void OpenFromCommandLine(const QString& path);

    // From now on the program ends when the system tells it to (SIGTERM, SIGHUP,
    // SIGINT on Linux) as it does when the window is closed: a conversion stops
    // like 中止 and removes what it wrote first; then the program quits, dialogs
    // open or not.
    void QuitOnTerminationSignals();
    // The batch box (一括変換), shown and raised, with the sets that `paths` name
    // added to its list: a drop of several files or a folder, Ctrl+B, the context
    // menu, `korvel A.shp B.shp` and `korvel FOLDER`. Nothing while a conversion runs.
    void OpenBatch(const QStringList& paths = {});
    // The box, once opened; null before.
    korvel::BatchBox* batchBox() const { return batch_.get(); }
    // The preview window (プレビュー) of the source, shown and raised: Ctrl+P or the
    // context menu. It then follows the source as 参照 or a drop changes it. After a
    // conversion that ended well, `withTarget` (Ctrl+Shift+P) shows the target
    // beside the source; an open preview does so by itself.
    void OpenPreview(bool withTarget = false);
    // A set and, when given, the target it was converted into: shown in the preview,
    // opened first when `open`, else only where it is open already.
    void ShowInPreview(const QString& source, const QString& target, bool open);
    // The window, once opened; null before.
    korvel::PreviewWindow* previewWindow() const { return preview_.get(); }
    // A conversion of the window's own, or a batch of the box, is under way: the
    // window starts no work meanwhile.
    bool isBusy() const;

signals:
    // A conversion has ended: its run log is complete, its error (if any) shown,
    // its worker joined, and the window closed if that was asked meanwhile.
    void conversionFinished();

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

    // The desktop session is ending (the session manager asks for the program's
    // data): a running conversion is stopped like 中止 and has cleaned up before
    // this returns, and the window closes. Without one, nothing happens.
    void EndSession();

protected:
    void closeEvent(QCloseEvent* event) override;
    // A shape file dropped on the window is opened as the source; dropped on Edit2
    // it names the target.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window's own context menu (outside its boxes) offers the version box.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FormCreate();

    // What Button1Click and Button2Click do with the chosen path.
    void OpenSource(const QString& path);
    void NameTarget(const QString& path);

    // A name that cannot pass to the system unchanged is refused with a message
    // (true), never turned into a name of another file.
    bool RefuseUnfaithfulName(const QString& name);

    // Whether the set named `target` may be written: there is none yet, the user
    // has just confirmed that very name in the save dialog, or answers はい when
    // asked. A confirmation counts for the one conversion that follows it.
    bool MayReplaceTarget(const QString& target);

    // Where the dialogs start: the open dialog in the source's folder, the save
    // dialog in the target's, else the source's; either, failing those, in the
    // folder last used. Empty: the process's working directory.
    QString OpenDialogFolder() const;
    QString SaveDialogFolder() const;

    enum class DropOn { Source, Target };
    DropOn DropPlace(const QDropEvent* event) const;
    void HandleFileDrop(QDropEvent* event, DropOn where);

    // Runs a click handler's body. An error escaping it ends the handler and is
    // shown in the error box; the window carries on.
    template <typename Body>
    void RunHandler(Body&& body);

    // Runs a handler that may start work (open a file, convert), through
    // RunHandler, unless a conversion runs: the one place that decides it.
    template <typename Body>
    void StartWork(Body&& body);

    // The worker's end, on the window's thread.
    void ConversionEnded();
    void BatchEnded();

    std::unique_ptr<Ui::TKorvelF> ui;
    korvel::ComboBoxTypeList sourceTypes_;
    korvel::ComboBoxTypeList targetTypes_;
    korvel::MemoRunLog log_;
    // The running conversion and its progress display, until it has ended.
    std::unique_ptr<korvel::ConversionProgressDialog> progress_;
    std::unique_ptr<korvel::BackgroundConversion> conversion_;
    bool closeAfterConversion_ = false;
    std::unique_ptr<korvel::BatchBox> batch_;
    std::unique_ptr<korvel::PreviewWindow> preview_;
    // The source and target names of the last conversion that ended well.
    QString convertedSource_, convertedTarget_;
    // The folder of the last file chosen in a dialog, dropped or named on the
    // command line; kept in the user's settings from one run to the next.
    QString lastFolder_;
    void RememberFolderOf(const QString& path);
    // The source name that the type lists were last read from (参照, a drop, the
    // command line); a name typed into Edit1 afterwards has not been read.
    QString readSource_;
    // The target name chosen in the save dialog over an existing file: the dialog
    // asked before replacing it. Empty once a conversion has started.
    QString confirmedTarget_;
};

// The main window, from start-up until the program ends.
extern TKorvelF* KorvelF;
