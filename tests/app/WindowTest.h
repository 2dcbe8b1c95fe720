#pragma once

// What every window test shares: a fresh window and fixture folder per test, clicks
// and typing as a user does them, and a watchdog that closes a dialog no test
// answered. File dialogs and message boxes are answered through their seams, except
// in the tests that accept the real ones.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "KorvelU.h"

class QFileDialog;
class QMimeData;

namespace window_test {

extern const QString kSameType;
extern const QString kNotInList;
extern const QString kTitle;
extern const QString kCancelled;

extern const QStringList kInitialTypes;
extern const QStringList kArcTypes;
extern const QStringList kArcAndPolygonTypes;

QStringList Items(const QComboBox* box);

// Everything the window shows, plus the remembered target type, in one comparable text.
QString Describe(const TKorvelF& form);

// Calls `answer` with the next modal dialog of type T once it is up. The answer must
// close the dialog; it should record what it sees rather than fail inside.
template <typename T>
void AnswerNextModal(std::function<void(T*)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

// File names a dialog lists in the folder it shows, once the folder has been read.
QStringList ListedFiles(QFileDialog* dialog, const QStringList& awaited);

// Every file in `dir`, hidden ones included, sorted.
QStringList FilesIn(const QString& dir);

// Renames a file, also where only the letter case changes on a file system that
// ignores case (Windows), by way of a name of its own in between.
[[nodiscard]] bool RenameFile(const QString& from, const QString& to);

// Asks `window` to close as the window manager does for its close box or Alt+F4:
// through the window system, which drops the request while a modal box blocks the
// window (QWidget::close would not be stopped by that).
void CloseThroughWindowSystem(QWidget* window);

// One drag over `target` as the window system delivers it: entering, then, if that
// was accepted, moving and dropping.
struct DragOutcome {
    bool entered = false;
    bool moved = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Each event arrives in the opposite of the acceptance the handler is expected to
// give it, so that a handler leaving it alone is caught either way.
DragOutcome DragAndDrop(QWidget* target, const QMimeData& data, bool expectAccepted,
                        Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);

std::unique_ptr<QMimeData> UrlData(const QList<QUrl>& urls);

// Holds the window's conversion on its worker thread at the first progress report
// that `at` accepts, until release() or until the gate goes away, so that a test
// can act while a conversion certainly runs. A worker held for longer than
// `limit` goes on by itself, so that a broken window fails a test instead of
// hanging it. Make the gate before the conversion starts.
class ConversionGate {
public:
    using At = std::function<bool(int done, int total)>;
    explicit ConversionGate(
        At at = [](int, int) { return true; }, std::chrono::milliseconds limit = std::chrono::seconds(30));
    ~ConversionGate();
    ConversionGate(const ConversionGate&) = delete;
    ConversionGate& operator=(const ConversionGate&) = delete;

    // Whether the worker has come to the gate, and whether it waits there now.
    bool reached() const;
    bool holding() const;
    void release();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool reached = false;
        bool holding = false;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The base of each window test class: QTest finds initTestCase, init and cleanup
// here, and runs the private slots of the class derived from it.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

protected:
    template <typename T>
    T* control(const char* name) {
        T* w = form_->findChild<T*>(name);
        if (!w)
            qFatal("control %s missing", name);
        return w;
    }
    QLineEdit* edit1() { return control<QLineEdit>("Edit1"); }
    QLineEdit* edit2() { return control<QLineEdit>("Edit2"); }
    QComboBox* types1() { return control<QComboBox>("ComboBox1"); }
    QComboBox* types2() { return control<QComboBox>("ComboBox2"); }
    QPlainTextEdit* memo() { return control<QPlainTextEdit>("Memo1"); }
    QStringList logLines() { return memo()->toPlainText().split(u'\n'); }

    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }
    // Clicks 変換実行 and, when that started a conversion, waits until it has
    // ended (conversionFinished). False when it did not end in time.
    [[nodiscard]] bool convert();
    // Browses for the source by the window's own button, the dialog answering `path`.
    void browseSource(const QString& path);
    void browseTarget(const QString& path);
    // Types into an editable list as a user does: select everything, type, and
    // delete what the list's inline completion offers beyond the typed text.
    void typeInto(QComboBox* box, const QString& text);
    // Once the next pop-up menu shows: the texts of its items go to `items`, its item
    // `index` is clicked, and `clicked` becomes true. Call before opening the menu.
    void clickMenuItemWhenShown(int index, QStringList& items, bool& clicked);
    // A name in the fixture folder as the window shows it (with a backslash on Windows);
    // the dialogs, files and core take it so as well.
    QString path(const QString& name) const { return QDir::toNativeSeparators(dir_->filePath(name)); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TKorvelF> form_;
    // The user settings the windows read and write: a folder of the test's own,
    // emptied before each test, never the user's.
    std::unique_ptr<QTemporaryDir> settingsDir_;
    // Where the settings are kept instead of under Korvel (on Windows in the registry,
    // HKEY_CURRENT_USER\Software\<this>\korvel, removed after the tests). One for each
    // test program: the registry is shared by every program, and CTest runs them side
    // by side, so one program's cleanup removed the settings another was testing.
    static inline const QString kTestSettingsOrganization =
        QStringLiteral("Korvel Window Tests %1").arg(QCoreApplication::applicationPid());

private:
    // Closes a dialog that no test answered, so that a wrong box fails a test
    // instead of hanging it.
    QTimer watchdog_;
    QPointer<QWidget> lastModal_;
    QString unanswered_;
};

} // namespace window_test
