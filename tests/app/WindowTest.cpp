/*
 * Drives the application's window as a user would, and keeps one test from affecting or hanging
 * another. initTestCase redirects the settings and starts the watchdog once. init then clears the
 * state that outlives a window before it builds a new one, and cleanup destroys that window and
 * fails the test if the watchdog had to close a dialog. A ConversionGate shares one mutex-guarded
 * state with the conversion's worker thread through a report hook, which its constructor installs
 * and its destructor takes out.
 */
#include "WindowTest.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>

#include "ShapeTypes.h"
#include "conversion/BackgroundConversion.h"
#include "conversion/ConversionProgressDialog.h"
#include "dialogs/FileDialog.h"
#include "dialogs/MessageBox.h"
#include "shell/Application.h"
#include "shell/Settings.h"

#ifdef _WIN32
#include "platform/WindowsApi.h"

namespace {

// Before Qt starts (a static initialiser of the harness): Qt's variables in the
// environment do not reach a program under Wine, and on Windows a console-less Qt
// Test sends its log to the debugger. The offscreen platform reads its fonts from
// a folder, which here is Windows' own, as the windows platform would use them.
const bool kWindowsTestSetUp = [] {
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
    if (!qEnvironmentVariableIsSet("QT_QPA_FONTDIR")) {
        wchar_t windows[MAX_PATH] = {};
        const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
        // GetWindowsDirectoryW returns 0 on failure and, for a buffer that is too small, the size
        // it needs, so only a length between these means that `windows` holds a path.
        if (length > 0 && length < MAX_PATH)
            qputenv("QT_QPA_FONTDIR", (QString::fromWCharArray(windows, length) + "\\Fonts").toUtf8());
    }
    // The value carries nothing: initialising the constant is what runs the lambda before main.
    return true;
}();

} // namespace
#endif

namespace window_test {

using korvel::ConversionProgressDialog;
using korvel::FileDialog;
using korvel::MessageBox;

const QString kSameType = QStringLiteral("変換前と変換後のタイプの指定が同じです");
const QString kNotInList = QStringLiteral("変換後のタイプの指定が一覧にありません");
const QString kTitle = QStringLiteral("コルヴェルタイプ変換");
const QString kCancelled = QStringLiteral("変換を中止しました（出力ファイルは作成していません）");

const QStringList kInitialTypes = {"SHPT_POINT",     "SHPT_ARC",  "SHPT_POLYGON",  "SHPT_MULTIPOINT",
                                   "SHPT_POINTZ",    "SHPT_ARCZ", "SHPT_POLYGONZ", "SHPT_MULTIPOINTZ",
                                   "SHPT_POINTM",    "SHPT_ARCM", "SHPT_POLYGONM", "SHPT_MULTIPOINTM",
                                   "SHPT_MULTIPATCH"};
const QStringList kArcTypes = {"SHPT_ARC", "SHPT_ARCZ", "SHPT_ARCM"};
const QStringList kArcAndPolygonTypes = {"SHPT_ARC",     "SHPT_ARCZ",     "SHPT_ARCM",
                                         "SHPT_POLYGON", "SHPT_POLYGONZ", "SHPT_POLYGONM"};

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Takes each list's items and its current text separately, since an editable box can show a text
// that is none of its items.
QString Describe(const TKorvelF& form) {
    const auto* b1 = form.findChild<QComboBox*>("ComboBox1");
    const auto* b2 = form.findChild<QComboBox*>("ComboBox2");
    return QStringList{form.findChild<QLineEdit*>("Edit1")->text(),
                       form.findChild<QLineEdit*>("Edit2")->text(),
                       Items(b1).join(','),
                       b1->currentText(),
                       Items(b2).join(','),
                       b2->currentText(),
                       form.findChild<QPlainTextEdit*>("Memo1")->toPlainText(),
                       QString::number(korvel::TargetShapeType)}
        .join(u'\n');
}

// Polls the view until it holds every awaited name or five seconds have passed, because Qt's file
// model fills in its rows after the dialog is up. After a timeout the names found so far are
// returned, so the caller's comparison shows which are missing. With nothing awaited, the first
// look after 20 ms is final.
QStringList ListedFiles(QFileDialog* dialog, const QStringList& awaited) {
    auto* view = dialog->findChild<QListView*>("listView");
    if (!view)
        return {};
    QStringList names;
    QDeadlineTimer deadline(5000);
    do {
        // Runs the event loop, without which the model could not take in the folder's contents.
        QTest::qWait(20);
        names.clear();
        const QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
            names << model->index(r, 0, view->rootIndex()).data().toString();
    } while (!std::all_of(awaited.begin(), awaited.end(), [&](const QString& n) { return names.contains(n); }) &&
             !deadline.hasExpired());
    // Makes the result independent of the order in which the view sorts its rows.
    names.sort();
    return names;
}

// For a.shp to A.shp the file passes through A.shp.renaming, so neither step joins two names that
// differ only in case. If the second step fails, the file stays under the name in between.
bool RenameFile(const QString& from, const QString& to) {
    const QString between = to + QStringLiteral(".renaming");
    return QFile::rename(from, between) && QFile::rename(between, to);
}

QStringList FilesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The event is handled before the call returns, so a test can check the outcome on the next line.
// The window must have been shown before: until then it has no window handle.
void CloseThroughWindowSystem(QWidget* window) {
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window->windowHandle());
}

DragOutcome DragAndDrop(QWidget* target, const QMimeData& data, bool expectAccepted, Qt::DropActions offered) {
    const QPoint at = target->rect().center();
    DragOutcome outcome;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(!expectAccepted);
    QApplication::sendEvent(target, &enter);
    outcome.entered = enter.isAccepted();
    // Qt moves and drops only onto a widget that accepted the drag's entering.
    if (!outcome.entered)
        return outcome;
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(!expectAccepted);
    QApplication::sendEvent(target, &move);
    outcome.moved = move.isAccepted();
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(!expectAccepted);
    QApplication::sendEvent(target, &drop);
    outcome.dropped = drop.isAccepted();
    // The handler may have changed the action Qt chose from `offered`. A drag refused on entering
    // never gets here and reports IgnoreAction.
    outcome.action = drop.dropAction();
    return outcome;
}

std::unique_ptr<QMimeData> UrlData(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// The hook holds its own reference to the state instead of `this`, so a worker still inside it
// when the gate is destroyed keeps a live mutex and condition variable.
ConversionGate::ConversionGate(At at, std::chrono::milliseconds limit) {
    korvel::BackgroundConversion::setReportHook([state = state_, at, limit](int done, int total) {
        std::unique_lock lock(state->mutex);
        // `reached` is never reset, so one report at most is held and later ones pass without
        // asking `at`. `at` runs with the mutex locked and must not call the gate's own methods.
        if (state->reached || !at(done, total))
            return;
        state->reached = true;
        state->holding = true;
        // Waiting gives up the lock, which lets the test call reached(), holding() and release()
        // meanwhile. The predicate also covers a release() that came before the worker: it then
        // passes without waiting.
        state->opened.wait_for(lock, limit, [&] { return state->released; });
        state->holding = false;
    });
}

ConversionGate::~ConversionGate() {
    release();
    korvel::BackgroundConversion::setReportHook({});
}

bool ConversionGate::reached() const {
    std::lock_guard lock(state_->mutex);
    return state_->reached;
}

bool ConversionGate::holding() const {
    std::lock_guard lock(state_->mutex);
    return state_->holding;
}

// Setting the flag under the mutex keeps the worker from missing it between testing the predicate
// and falling asleep. The flag stays set, so a gate opens once and for good.
void ConversionGate::release() {
    {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
    }
    state_->opened.notify_all();
}

bool WindowTest::convert() {
    // The spy must exist before the click, or a conversion that ends during the click would go
    // unnoticed.
    QSignalSpy finished(form_.get(), &TKorvelF::conversionFinished);
    click("Button4");
    // Either the conversion has already ended or the click started none, for example because the
    // window refused the input; waiting would then only run into the timeout.
    if (!finished.isEmpty() || !form_->isConverting())
        return true;
    return finished.wait(30000);
}

void WindowTest::initTestCase() {
    // Settings go to a folder of the test's own (on Linux the native format is a
    // file under this path), with Qt's test locations as a second guard; on Windows,
    // where they are in the registry, under an organisation of the tests' own.
    QStandardPaths::setTestModeEnabled(true);
    settingsDir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(settingsDir_->isValid());
    // Has no effect on QSettings objects that already exist, so it must come before the first one
    // is made.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_->path());
    korvel::UseSettingsOrganization(kTestSettingsOrganization);
    korvel::InitApplication(*qApp);
    watchdog_.setInterval(1000);
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        // A dialog is closed when two ticks in a row find it, so a test has between one and two
        // seconds to answer. One that opens at 0.4 s is remembered at 1 s and closed at 2 s.
        // lastModal_ is a QPointer and turns null with its dialog, so a new dialog at the same
        // address is not mistaken for it.
        QWidget* modal = QApplication::activeModalWidget();
        // A conversion's progress dialog asks nothing; it goes when the conversion ends.
        if (modal && modal == lastModal_ && !qobject_cast<QProgressDialog*>(modal)) {
            const auto* box = qobject_cast<QMessageBox*>(modal);
            unanswered_ =
                modal->metaObject()->className() + QStringLiteral(": ") + (box ? box->text() : modal->windowTitle());
            modal->close();
        }
        lastModal_ = modal;
    });
    watchdog_.start();
}

void WindowTest::cleanupTestCase() {
#ifdef _WIN32
    // Opened one level above the organisation, so that its key goes as well as the values in it.
    QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software"), QSettings::NativeFormat).remove(kTestSettingsOrganization);
#endif
}

void WindowTest::init() {
    unanswered_.clear();
    ConversionProgressDialog::setShowDelay(ConversionProgressDialog::kDefaultShowDelay);
    korvel::TargetShapeType = 0;
    MessageBox::reset();
    FileDialog::instance().reset();
    korvel::UserSettings()->clear();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Built last, so that the window starts from the cleared settings and an unset target type.
    form_ = std::make_unique<TKorvelF>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void WindowTest::cleanup() {
    form_.reset();
    dir_.reset();
    // Checked last because a failing QVERIFY2 returns at once; the window and the folder are gone
    // by then either way.
    QVERIFY2(unanswered_.isEmpty(), qPrintable("unanswered dialog " + unanswered_));
}

void WindowTest::browseSource(const QString& path) {
    FileDialog::instance().setNextFileName(path);
    click("Button1");
}

void WindowTest::browseTarget(const QString& path) {
    FileDialog::instance().setNextFileName(path);
    click("Button2");
}

void WindowTest::typeInto(QComboBox* box, const QString& text) {
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), text);
    // Typing SHPT_A may leave SHPT_ARC with RC selected, and Delete cuts it back to SHPT_A. An
    // empty text types nothing, so Delete removes the old text that selectAll marked.
    if (text.isEmpty() || box->lineEdit()->hasSelectedText())
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
}

// A timer does the click because a menu run by exec() blocks its caller in an event loop of its
// own. `items` and `clicked` are captured by reference and must outlive the timer. If no menu is
// up after 50 ms, `clicked` stays false. Separators count towards `index`.
void WindowTest::clickMenuItemWhenShown(int index, QStringList& items, bool& clicked) {
    QTimer::singleShot(50, this, [index, &items, &clicked] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            items << action->text();
        QAction* item = menu->actions().value(index);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        clicked = true;
    });
}

} // namespace window_test
