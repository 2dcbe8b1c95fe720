// Drives the real main window by clicks and keys. File dialogs and message boxes are
// answered through their seams, except in the tests that accept the real ones.

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <shapefil.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "Application.h"
#include "ConversionProgressDialog.h"
#include "ConvertShapeFile.h"
#include "FileDialog.h"
#include "KorvelU.h"
#include "MessageBox.h"
#include "NativeText.h"
#include "ShapeFixtures.h"
#include "ShapeTypes.h"

using korvel::ConversionProgressDialog;
using korvel::FileDialog;
using korvel::MessageBox;
using namespace std::chrono_literals;

namespace {

// These texts are compared as whole strings with what the window, its boxes and its log show, so
// rewording one in the program means changing it here too. kTitle is the caption of the message
// boxes and of the progress dialog; the main window's own caption is a different text, checked in
// windowFrameAndFont.
const QString kSameType = QStringLiteral("変換前と変換後のタイプの指定が同じです");
const QString kNotInList = QStringLiteral("変換後のタイプの指定が一覧にありません");
const QString kTitle = QStringLiteral("コルヴェルタイプ変換");
const QString kCancelled = QStringLiteral("変換を中止しました（出力ファイルは作成していません）");

// The list compares item by item, so order counts as well as content. SHPT_NULL is not among the
// names, so the "null source" row, which shows it, needs a source to be inspected first.
const QStringList kInitialTypes = {
    "SHPT_POINT",   "SHPT_ARC",      "SHPT_POLYGON",     "SHPT_MULTIPOINT", "SHPT_POINTZ",
    "SHPT_ARCZ",    "SHPT_POLYGONZ", "SHPT_MULTIPOINTZ", "SHPT_POINTM",     "SHPT_ARCM",
    "SHPT_POLYGONM", "SHPT_MULTIPOINTM", "SHPT_MULTIPATCH"};
// Order matters here too. Browsing leaves the first entry selected, and pickedTargetIsWritten
// counts presses of the down key from it: in kArcAndPolygonTypes two presses reach SHPT_ARCM and
// three reach SHPT_POLYGON.
const QStringList kArcTypes = {"SHPT_ARC", "SHPT_ARCZ", "SHPT_ARCM"};
const QStringList kArcAndPolygonTypes = {"SHPT_ARC",     "SHPT_ARCZ",     "SHPT_ARCM",
                                         "SHPT_POLYGON", "SHPT_POLYGONZ", "SHPT_POLYGONM"};

QStringList Items(const QComboBox* box) {
    QStringList items;
    // Reads the entries themselves and not the edit text, so a name that was merely typed into the
    // box does not show up in the result.
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Everything the window shows, plus the remembered target type, in one comparable text.
QString Describe(const TKorvelF& form) {
    const auto* b1 = form.findChild<QComboBox*>("ComboBox1");
    const auto* b2 = form.findChild<QComboBox*>("ComboBox2");
    // Callers rely on the order of these fields. The source name is field 0, the target name field
    // 1, and fields 2 to 5 are the lists with their current texts. The log comes after them
    // because it may hold line breaks of its own; a field number beyond 5 would shift as the log
    // grows.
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

// Calls `answer` with the next modal dialog of type T once it is up. The answer must
// close the dialog; it should record what it sees rather than fail inside.
template <typename T>
void AnswerNextModal(std::function<void(T*)> answer) {
    // A modal dialog blocks the click that opens it, so the answer has to come from a timer
    // running in the dialog's own event loop. Call this before the click. The timer polls every 20
    // ms and passes over modal widgets of another type, which stay for the watchdog to close.
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before the answer runs, because an answer may turn the event loop itself, as
            // ListedFiles does, and the timer would then call it a second time on the same dialog.
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

// File names a dialog lists in the folder it shows, once the folder has been read.
QStringList ListedFiles(QFileDialog* dialog, const QStringList& awaited) {
    // The view is looked up by the object name it has in Qt's own file dialog. Without it the
    // result is empty, and the caller's comparison fails.
    auto* view = dialog->findChild<QListView*>("listView");
    if (!view)
        return {};
    QStringList names;
    QDeadlineTimer deadline(5000);
    // The dialog reads folders in the background, so the rows arrive some time after the folder
    // changes. The list is rebuilt every 20 ms until all awaited names are in it or 5 seconds have
    // passed. Names that were not awaited are returned as well, which lets the caller detect files
    // a filter should have hidden. A timeout is not reported here; the caller sees it as missing
    // names.
    do {
        QTest::qWait(20);
        names.clear();
        const QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
            names << model->index(r, 0, view->rootIndex()).data().toString();
    } while (!std::all_of(awaited.begin(), awaited.end(),
                          [&](const QString& n) { return names.contains(n); }) &&
             !deadline.hasExpired());
    names.sort();
    return names;
}

// Every file in `dir`, hidden ones included, sorted.
QStringList FilesIn(const QString& dir) {
    // With hidden and system files listed, a temporary file that a cancelled conversion left
    // behind would show up in the comparison made by duringConversion.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Collects the lines of a conversion run without a window, so that longConversion can check its
// outcome. The text is decoded as UTF-8, which the Japanese lines need.
class RunLogLines final : public korvel::RunLog {
public:
    void append(const std::string& line) override { lines << QString::fromStdString(line); }
    QStringList lines;
};

// One drag over `target` as the window system delivers it: entering, then, if that
// was accepted, moving and dropping.
struct DragOutcome {
    // A step that was never delivered keeps its default. After a refused entering, moved and
    // dropped therefore stay false and the action stays IgnoreAction.
    bool entered = false;
    bool moved = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Each event arrives in the opposite of the acceptance the handler is expected to
// give it, so that a handler leaving it alone is caught either way.
DragOutcome DragAndDrop(QWidget* target, const QMimeData& data, bool expectAccepted,
                        Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    // The events go straight to `target`, without a search for the widget under the pointer. The
    // caller has to pass the widget that would really receive them, such as the viewport of the
    // run log or the line edit of a type list.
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
    outcome.action = drop.dropAction();
    return outcome;
}

// The drag events keep only a pointer to this data, so the caller must hold the returned object
// until DragAndDrop has come back.
std::unique_ptr<QMimeData> UrlData(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

} // namespace

// QtTest calls the private slots: initTestCase once, then init and cleanup around each test, and
// around each row where a _data slot supplies rows. Every run therefore gets a new window and an
// empty folder, while the large source and the watchdog last for the whole program. State held
// outside the window is put back in init, so a new setting of that kind needs its reset there.
class KorvelWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpState();
    void windowFrameAndFont();
    void controls_data();
    void controls();
    void tabOrder();
    void sameTypeRefusesToConvert_data();
    void sameTypeRefusesToConvert();
    void cancelLeavesEverything_data();
    void cancelLeavesEverything();
    void browseInspectsSource_data();
    void browseInspectsSource();
    void browseTarget();
    void unopenableSource_data();
    void unopenableSource();
    void convertsArczByClicks();
    void pickedTargetIsWritten_data();
    void pickedTargetIsWritten();
    void targetNotInListRefused_data();
    void targetNotInListRefused();
    void errorBoxAfterMissingAttributes();
    void realMessageBoxes_data();
    void realMessageBoxes();
    void realOpenDialog();
    void realSaveDialog();
    void closeButtonEndsTheProgram();

    void progressDialogShowsCount();
    void longConversion_data();
    void longConversion();
    void duringConversion_data();
    void duringConversion();
    void dropOpensSource_data();
    void dropOpensSource();
    void dropOnTargetBoxNamesTarget_data();
    void dropOnTargetBoxNamesTarget();
    void refusedDrops_data();
    void refusedDrops();
    void draggedTextStaysText();

private:
    template <typename T>
    T* control(const char* name) {
        // The lookup needs both the object name and the type to match. A miss ends the whole
        // program through qFatal, so the tests can use the result without checking for null.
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
    // The log starts with one line, 開始, so this list has that as its first item and what a test
    // caused follows it.
    QStringList logLines() { return memo()->toPlainText().split(u'\n'); }

    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }
    // Browses for the source by the window's own button, the dialog answering `path`.
    void browseSource(const QString& path) {
        // The answer has to be queued before the click, because mouseClick runs the window's
        // handler to its end before it returns.
        FileDialog::instance().setNextFileName(path);
        click("Button1");
    }
    // Shares its name with the test slot that takes no argument. QtTest runs only what is declared
    // under private slots, so this overload is not taken for a test.
    void browseTarget(const QString& path) {
        FileDialog::instance().setNextFileName(path);
        click("Button2");
    }
    // Types into an editable list as a user does: select everything, type, and
    // delete what the list's inline completion offers beyond the typed text.
    void typeInto(QComboBox* box, const QString& text) {
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), text);
        // Typing SHPT_ARC into a list that holds SHPT_ARCZ gets a selected Z appended by the
        // completion; Delete removes it and leaves SHPT_ARC. For an empty text no key was typed,
        // so the selection made by selectAll is still there and the same Delete empties the box.
        if (text.isEmpty() || box->lineEdit()->hasSelectedText())
            QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
    }
    QString path(const QString& name) const { return dir_->filePath(name); }
    // A PointZ source of kRecords records with an attribute table over 1 MiB,
    // so that the attribute copy reports too; written once, for every test that
    // reads it. Returns its base name.
    static constexpr int kRecords = 70000;
    QString largeSource() {
        if (!large_) {
            // Kept in a folder of its own because cleanup removes dir_ after every test. The size
            // check below guards the reason for this source: 1 << 20 is 1,048,576 bytes, so 70,000
            // records must take about 15 bytes each. A smaller table would let longConversion run
            // without covering the reports of the attribute copy.
            large_ = std::make_unique<QTemporaryDir>();
            const QString base = large_->filePath("wells");
            fixture::WriteShapes(base, SHPT_POINTZ, kRecords);
            fixture::WriteAttributes(base, kRecords);
            if (QFileInfo(base + ".dbf").size() <= (1 << 20))
                qFatal("large attribute table too small");
        }
        return large_->filePath("wells");
    }
    // The conversion's progress dialog, while it is up.
    QProgressDialog* progressDialog() const {
        // findChild also returns a dialog that exists but has not come up yet, as during the show
        // delay, hence the test for visibility.
        auto* dialog = form_->findChild<QProgressDialog*>();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    // Runs `action` once from the event loop of a running conversion, when its
    // progress dialog is up (or, with `needDialog` false, as soon as it runs).
    // Returns the flag that says whether it ran.
    std::shared_ptr<bool> duringNextConversion(std::function<void()> action, bool needDialog = true) {
        auto ran = std::make_shared<bool>(false);
        // Owned by the window, so a timer whose moment never came goes away with it in cleanup. An
        // interval of 0 lets it fire on each turn of the event loop, which matters for a short
        // conversion.
        auto* timer = new QTimer(form_.get());
        timer->setInterval(0);
        // Captures by value because the timer fires after this function has returned; `ran` is
        // shared with the caller for the same reason. The flag is set and the timer stopped before
        // the action, which may turn the event loop and would otherwise be started again from
        // inside itself. Whatever the action itself refers to must live until the conversion ends.
        connect(timer, &QTimer::timeout, timer, [=, this] {
            if (*ran || !form_->isConverting() || (needDialog && !progressDialog()))
                return;
            *ran = true;
            timer->stop();
            action();
        });
        timer->start();
        return ran;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TKorvelF> form_;
    std::unique_ptr<QTemporaryDir> large_;
    // Closes a dialog that no test answered, so that a wrong box fails a test
    // instead of hanging it.
    QTimer watchdog_;
    // The modal widget seen on the watchdog's previous tick. A QPointer turns null when that
    // widget is destroyed, so a later dialog at the same address is not mistaken for it.
    QPointer<QWidget> lastModal_;
    QString unanswered_;
};

void KorvelWindowTest::initTestCase() {
    korvel::InitApplication(*qApp);
    // A dialog is closed only when two ticks in a row find it, so it stays up for between one and
    // two seconds: one opened 0.3 s after a tick is noted 0.7 s later and closed 1 s after that.
    // Answers given through AnswerNextModal are under the same limit while they wait in the event
    // loop.
    watchdog_.setInterval(1000);
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        // A conversion's progress dialog asks nothing; it goes when the conversion ends.
        if (modal && modal == lastModal_ && !qobject_cast<QProgressDialog*>(modal)) {
            const auto* box = qobject_cast<QMessageBox*>(modal);
            // The text is recorded for a message box since its caption is the same for different
            // messages; other dialogs are told apart by their title. Closing the dialog lets the
            // blocked test go on, and cleanup then fails it with this text.
            unanswered_ = modal->metaObject()->className() + QStringLiteral(": ") +
                          (box ? box->text() : modal->windowTitle());
            modal->close();
        }
        lastModal_ = modal;
    });
    watchdog_.start();
}

void KorvelWindowTest::init() {
    // The show delay, the remembered type and the two seams are shared by the whole process and
    // would carry over from one test to the next. They are put back before the window is built, so
    // that it starts from the same state each time.
    unanswered_.clear();
    ConversionProgressDialog::setShowDelay(ConversionProgressDialog::kDefaultShowDelay);
    korvel::TargetShapeType = 0;
    MessageBox::reset();
    FileDialog::instance().reset();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    form_ = std::make_unique<TKorvelF>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void KorvelWindowTest::cleanup() {
    // The window goes first, with the timers it owns, and then the folder it worked in. The check
    // stands last because a failing QVERIFY2 returns at once and would skip any release placed
    // after it.
    form_.reset();
    dir_.reset();
    QVERIFY2(unanswered_.isEmpty(), qPrintable("unanswered dialog " + unanswered_));
}

void KorvelWindowTest::startUpState() {
    QCOMPARE(types1()->currentText(), QStringLiteral("SHPT_POINT"));
    QCOMPARE(types2()->currentText(), QStringLiteral("SHPT_POINT"));
    QCOMPARE(Items(types1()), kInitialTypes);
    QCOMPARE(Items(types2()), kInitialTypes);
    QCOMPARE(memo()->toPlainText(), QStringLiteral("開始"));
    QCOMPARE(edit1()->text(), QString());
    QCOMPARE(edit2()->text(), QString());
    // The remembered type is still 0 here although both lists show SHPT_POINT, whose shapelib code
    // is 1. It takes a code only once a source has been inspected or a conversion asked for.
    QCOMPARE(korvel::TargetShapeType, 0);
}

void KorvelWindowTest::windowFrameAndFont() {
    QCOMPARE(form_->objectName(), QStringLiteral("KorvelF"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("コルヴェル変換"));
    // Nothing Qt would append to the caption on screen.
    QVERIFY(QGuiApplication::applicationDisplayName() == QGuiApplication::applicationName());
    QCOMPARE(form_->pos(), QPoint(280, 118));
    QCOMPARE(form_->size(), QSize(430, 271));
    // Minimum and maximum equal to the size mean that the window cannot be resized, which goes
    // with the absent maximize button below.
    QCOMPARE(form_->minimumSize(), QSize(430, 271));
    QCOMPARE(form_->maximumSize(), QSize(430, 271));

    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    QCOMPARE(form_->palette().color(QPalette::Window), form_->palette().color(QPalette::Button));

    // findChildren does not include the window itself, so it is added. The list does include inner
    // widgets, such as the line edits of the type lists, so each of these must have the font too.
    const QList<QWidget*> widgets = form_->findChildren<QWidget*>() << form_.get();
    for (QWidget* w : widgets) {
        // family() gives the name that was asked for, even where no such font is installed;
        // QFontInfo further down gives the one really used. pixelSize() is -1 for a font sized in
        // points, so the next check also fails if the size is given that way.
        QCOMPARE(w->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(w->font().pixelSize(), 12);
    }
    // The Windows family is not installed here; a Japanese Gothic stands in for it.
    const QString drawnIn = QFontInfo(form_->font()).family();
    QVERIFY2(drawnIn.contains("IPA") || drawnIn.contains("Noto Sans CJK JP"), qPrintable(drawnIn));
}

void KorvelWindowTest::controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    // The row's tag is the object name by which controls() finds the widget. For the labels only
    // the corner of the rectangle is compared, so their width and height here have no effect on
    // the result.
    QTest::newRow("Label1") << "QLabel" << QRect(8, 8, 99, 12) << "入力ファイル（SHP）";
    QTest::newRow("Label2") << "QLabel" << QRect(8, 72, 97, 12) << "出力ファイル（SHP)";
    QTest::newRow("Edit1") << "QLineEdit" << QRect(8, 24, 321, 20) << "";
    QTest::newRow("Edit2") << "QLineEdit" << QRect(8, 88, 321, 20) << "";
    // The caption holds a full-width space, written as an escape because it is hard to see in the
    // source. An ordinary space in its place fails the comparison.
    QTest::newRow("Button1") << "QPushButton" << QRect(256, 0, 75, 25) << "参\u3000照";
    QTest::newRow("Button2") << "QPushButton" << QRect(256, 64, 75, 25) << "参\u3000照";
    QTest::newRow("Button3") << "QPushButton" << QRect(344, 88, 75, 25) << "閉じる";
    QTest::newRow("Button4") << "QPushButton" << QRect(344, 24, 75, 25) << "変換実行";
    QTest::newRow("Memo1") << "QPlainTextEdit" << QRect(8, 152, 321, 113) << "開始";
    QTest::newRow("ComboBox1") << "QComboBox" << QRect(112, 48, 137, 20) << "SHPT_POINT";
    QTest::newRow("ComboBox2") << "QComboBox" << QRect(112, 112, 137, 20) << "SHPT_POINT";
}

void KorvelWindowTest::controls() {
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    QWidget* w = form_->findChild<QWidget*>(QTest::currentDataTag());
    QVERIFY(w);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    QVERIFY(w->isVisible());
    if (auto* label = qobject_cast<QLabel*>(w)) {
        QCOMPARE(label->text(), text);
        // Captions keep their place and grow with their text in whatever font draws it.
        QCOMPARE(label->pos(), geometry.topLeft());
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
        QVERIFY(label->height() >= label->fontMetrics().height());
        return;
    }
    QCOMPARE(w->geometry(), geometry);
    if (auto* button = qobject_cast<QPushButton*>(w))
        QCOMPARE(button->text(), text);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QCOMPARE(edit->text(), text);
        QVERIFY(!edit->isReadOnly());
    }
    if (auto* log = qobject_cast<QPlainTextEdit*>(w)) {
        QCOMPARE(log->toPlainText(), text);
        QVERIFY(!log->isReadOnly());
    }
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        QCOMPARE(box->currentText(), text);
        QVERIFY(box->isEditable());
        // Typed text stays typed text; it never becomes an entry of the list.
        typeInto(box, "SHPT_TYPED");
        // Return is the key on which an editable combo box adds its text to the list by default,
        // so this is the moment when a lost setting would show as a fourteenth entry.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCOMPARE(box->currentText(), QStringLiteral("SHPT_TYPED"));
        QCOMPARE(Items(box), kInitialTypes);
    }
}

void KorvelWindowTest::tabOrder() {
    // Keyboard focus moves only within an active window, so the Tab presses have to wait for the
    // activation.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    const QStringList order = {"Edit1", "Edit2",     "Button1",   "Button2", "Button3",
                               "Button4", "Memo1", "ComboBox1", "ComboBox2", "Edit1"};
    control<QWidget>("Edit1")->setFocus();
    QStringList visited{"Edit1"};
    // Ten names take nine presses of Tab. The last one leads from ComboBox2 back to Edit1, which
    // shows that the order closes into a ring.
    for (int i = 1; i < order.size(); ++i) {
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        QString name = focus ? focus->objectName() : QString();
        // The editable lists take focus in their line edit.
        if (focus && qobject_cast<QComboBox*>(focus->parentWidget()))
            name = focus->parentWidget()->objectName();
        visited << name;
    }
    QCOMPARE(visited, order);
    // Tab moved on from the run log instead of going into it.
    QCOMPARE(memo()->toPlainText(), QStringLiteral("開始"));
}

void KorvelWindowTest::sameTypeRefusesToConvert_data() {
    QTest::addColumn<int>("sourceType"); // -1: nothing inspected
    QTest::addColumn<QString>("typedSourceType");
    QTest::addColumn<QString>("shownType");

    QTest::newRow("right after start-up") << -1 << "" << "SHPT_POINT";
    QTest::newRow("null source") << int(SHPT_NULL) << "" << "SHPT_NULL";
    // Inspecting the SHPT_ARCZ source makes SHPT_ARC the selected target. Typing SHPT_ARC over the
    // source type makes the two texts equal, so the refusal must go by what the boxes show and not
    // by the type read from the file.
    QTest::newRow("source type typed over") << int(SHPT_ARCZ) << "SHPT_ARC" << "SHPT_ARC";
}

void KorvelWindowTest::sameTypeRefusesToConvert() {
    QFETCH(int, sourceType);
    QFETCH(QString, typedSourceType);
    QFETCH(QString, shownType);

    if (sourceType >= 0) {
        fixture::WriteShapes(path("source"), sourceType, 2);
        fixture::WriteAttributes(path("source"), 2);
        browseSource(path("source.shp"));
        // Names a target so that the checks for missing target.shp and target.dbf at the end can
        // tell whether a conversion was started.
        edit2()->setText(path("target"));
    }
    if (!typedSourceType.isEmpty())
        typeInto(types1(), typedSourceType);
    QCOMPARE(types1()->currentText(), shownType);
    QCOMPARE(types2()->currentText(), shownType);
    const QString before = Describe(*form_);
    // Clears what the seam remembers, so that lastShown() below can only come from the click on
    // Button4.
    MessageBox::reset();

    MessageBox::setNextAnswer(QMessageBox::Ok);
    click("Button4");

    QVERIFY(MessageBox::lastShown());
    QCOMPARE(MessageBox::lastShown()->text, kSameType);
    QCOMPARE(MessageBox::lastShown()->caption, kTitle);
    QCOMPARE(MessageBox::lastShown()->icon, QMessageBox::NoIcon);
    QCOMPARE(MessageBox::lastShown()->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(Describe(*form_), before);
    QVERIFY(!QFileInfo::exists(path("target.shp")));
    QVERIFY(!QFileInfo::exists(path("target.dbf")));
}

void KorvelWindowTest::cancelLeavesEverything_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("source browse") << "Button1";
    QTest::newRow("target browse") << "Button2";
}

void KorvelWindowTest::cancelLeavesEverything() {
    QFETCH(QString, button);
    // Gives the window a state that differs from start-up in each thing Describe reads, so that a
    // cancelled dialog which cleared or reset something would show. The check for SHPT_POLYGONZ
    // makes sure that this preparation took effect.
    fixture::WriteShapes(path("roads"), SHPT_POLYGONZ, 1);
    browseSource(path("roads.shp"));
    browseTarget(path("out.shp"));
    typeInto(types2(), "SHPT_ARCM");
    memo()->appendPlainText("typed by hand");
    const QString before = Describe(*form_);
    QVERIFY(before.contains("SHPT_POLYGONZ"));

    FileDialog::instance().setNextFileName(QString()); // the user cancels
    // The temporary made by toLatin1() lives until the end of the whole statement, so the pointer
    // stays valid while click() runs.
    click(button.toLatin1().constData());

    QCOMPARE(Describe(*form_), before);
}

void KorvelWindowTest::browseInspectsSource_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expectedBase");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QStringList>("targetNames");
    QTest::addColumn<int>("targetCode");

    // The last column is the shapelib code of the first target name, since browsing selects that
    // entry: 3 for SHPT_ARC, 8 for SHPT_MULTIPOINT and 1 for SHPT_POINT. A polygon source also
    // gives 3, because its list begins with the arc types.
    QTest::newRow("arc with Z") << "rivers.shp" << int(SHPT_ARCZ) << "rivers" << "SHPT_ARCZ"
                                << kArcTypes << 3;
    QTest::newRow("Japanese name") << "河川.shp" << int(SHPT_POLYGONZ) << "河川"
                                   << "SHPT_POLYGONZ" << kArcAndPolygonTypes << 3;
    // Only the ending may be cut from the name. Cutting at the first dot would lose everything
    // after "data" instead of leaving data.v2/WELLS.
    QTest::newRow("dotted folder, upper case")
        << "data.v2/WELLS.SHP" << int(SHPT_MULTIPOINTZ) << "data.v2/WELLS" << "SHPT_MULTIPOINTZ"
        << QStringList{"SHPT_MULTIPOINT", "SHPT_MULTIPOINTZ", "SHPT_MULTIPOINTM"} << 8;
    QTest::newRow("measured points") << "wells.shp" << int(SHPT_POINTM) << "wells"
                                     << "SHPT_POINTM"
                                     << QStringList{"SHPT_POINT", "SHPT_POINTZ", "SHPT_POINTM"} << 1;
}

void KorvelWindowTest::browseInspectsSource() {
    QFETCH(QString, file);
    QFETCH(int, type);
    QFETCH(QString, expectedBase);
    QFETCH(QString, sourceName);
    QFETCH(QStringList, targetNames);
    QFETCH(int, targetCode);

    QVERIFY(QDir(dir_->path()).mkpath(QFileInfo(path(file)).path()));
    // Drops the four characters of ".shp" or ".SHP". The fixture adds lower-case endings itself,
    // so for the upper-case row both files of the pair are renamed afterwards; shapelib needs the
    // .shx as well as the .shp to open a source.
    const QString base = path(file).chopped(4);
    fixture::WriteShapes(base, type, 2);
    if (file.endsWith(".SHP")) {
        QVERIFY(QFile::rename(base + ".shp", base + ".SHP"));
        QVERIFY(QFile::rename(base + ".shx", base + ".SHX"));
    }
    QVERIFY(QFileInfo::exists(path(file)));

    browseSource(path(file));

    QCOMPARE(edit1()->text(), path(expectedBase));
    QCOMPARE(Items(types1()), QStringList{sourceName});
    QCOMPARE(types1()->currentText(), sourceName);
    QCOMPARE(Items(types2()), targetNames);
    QCOMPARE(types2()->currentText(), targetNames.first());
    QCOMPARE(korvel::TargetShapeType, targetCode);
    QCOMPARE(memo()->toPlainText(), QStringLiteral("開始"));
    QCOMPARE(edit2()->text(), QString());
}

void KorvelWindowTest::browseTarget() {
    // The target is only named: neither inspected nor looked at.
    browseTarget(path("rivers2d.shp"));
    QCOMPARE(edit2()->text(), path("rivers2d"));
    browseTarget(path("plain"));
    QCOMPARE(edit2()->text(), path("plain"));
    QCOMPARE(Items(types1()), kInitialTypes);
    QCOMPARE(memo()->toPlainText(), QStringLiteral("開始"));
}

void KorvelWindowTest::unopenableSource_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no such file
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("not a shape file") << QByteArray("just some text, not a shape header\n");
}

void KorvelWindowTest::unopenableSource() {
    QFETCH(QByteArray, content);
    // A good source is opened first so that the failure has something to disturb. The lists and
    // the remembered code 3 must still be those of this file afterwards, while the source box
    // already shows the name that could not be opened.
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 1);
    browseSource(path("rivers.shp"));
    if (!content.isEmpty()) {
        fixture::WriteBytes(path("broken.shp"), content);
        // The index file is written as well, so that this row fails on the content and not on a
        // missing half of the pair.
        fixture::WriteBytes(path("broken.shx"), content);
    }
    const QStringList typesBefore = Items(types2());

    browseSource(path("broken.shp"));

    QCOMPARE(edit1()->text(), path("broken"));
    QCOMPARE(logLines(), (QStringList{"開始", "..cannot open " + path("broken")}));
    QCOMPARE(Items(types1()), QStringList{"SHPT_ARCZ"});
    QCOMPARE(Items(types2()), typesBefore);
    QCOMPARE(korvel::TargetShapeType, 3);
}

void KorvelWindowTest::convertsArczByClicks() {
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 3);
    fixture::WriteAttributes(path("rivers"), 3);

    browseSource(path("rivers.shp"));
    browseTarget(path("rivers2d.shp"));
    QCOMPARE(types2()->currentText(), QStringLiteral("SHPT_ARC"));
    click("Button4");

    QVERIFY(!MessageBox::lastShown());
    QCOMPARE(logLines(), (QStringList{"開始", "処理中..3件", "正常終了"}));
    // The result is read back from disk. Each record must have become type 3, a plain arc, with
    // its x and y unchanged from the SHPT_ARCZ source, and the attribute table must be a
    // byte-for-byte copy.
    const auto source = fixture::ReadShapes(path("rivers"));
    const auto target = fixture::ReadShapes(path("rivers2d"));
    QVERIFY(source && target);
    QCOMPARE(target->type, 3);
    QCOMPARE(target->records.size(), source->records.size());
    for (std::size_t i = 0; i < target->records.size(); ++i) {
        QCOMPARE(target->records[i].type, 3);
        QCOMPARE(target->records[i].x, source->records[i].x);
        QCOMPARE(target->records[i].y, source->records[i].y);
    }
    QCOMPARE(fixture::ReadBytes(path("rivers2d.dbf")), fixture::ReadBytes(path("rivers.dbf")));
}

void KorvelWindowTest::pickedTargetIsWritten_data() {
    QTest::addColumn<int>("downKeys"); // presses of the down key in the target list
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("code");

    QTest::newRow("first entry left") << 0 << "" << "SHPT_ARC" << 3;
    // Two presses go from SHPT_ARC past SHPT_ARCZ to SHPT_ARCM, code 23. The typed row ends at
    // code 25 without a list selection, so the conversion has to look up the text in the box.
    QTest::newRow("SHPT_ARCM chosen") << 2 << "" << "SHPT_ARCM" << 23;
    QTest::newRow("SHPT_POLYGON chosen") << 3 << "" << "SHPT_POLYGON" << 5;
    QTest::newRow("SHPT_POLYGONM typed") << 0 << "SHPT_POLYGONM" << "SHPT_POLYGONM" << 25;
}

void KorvelWindowTest::pickedTargetIsWritten() {
    QFETCH(int, downKeys);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, code);

    fixture::WriteShapes(path("lakes"), SHPT_POLYGONZ, 2);
    fixture::WriteAttributes(path("lakes"), 2);
    browseSource(path("lakes.shp"));
    browseTarget(path("out.shp"));
    types2()->setFocus();
    for (int i = 0; i < downKeys; ++i)
        QTest::keyClick(types2(), Qt::Key_Down);
    if (!typed.isEmpty())
        typeInto(types2(), typed);
    QCOMPARE(types2()->currentText(), shown);

    click("Button4");

    QCOMPARE(korvel::TargetShapeType, code);
    QCOMPARE(logLines().last(), QStringLiteral("正常終了"));
    const auto target = fixture::ReadShapes(path("out"));
    QVERIFY(target);
    QCOMPARE(target->type, code);
    QCOMPARE(target->records.size(), std::size_t(2));
    // A shape file states its type in the header and again in every record, so both are checked; a
    // wrong type in a record would not show in target->type.
    for (const fixture::Record& r : target->records)
        QCOMPARE(r.type, code);
}

void KorvelWindowTest::targetNotInListRefused_data() {
    QTest::addColumn<QString>("typed");
    // SHPT_POINT is a valid type name but is not offered for a polygon source. The other rows
    // differ from a valid name in letter case, in a trailing blank or by being empty, so the match
    // must be exact. None of the texts equals SHPT_POLYGONZ, which keeps the same-type refusal
    // from answering first.
    QTest::newRow("type of another family") << "SHPT_POINT";
    QTest::newRow("lower case") << "shpt_arcz";
    QTest::newRow("trailing blank") << "SHPT_ARC ";
    QTest::newRow("emptied") << "";
}

void KorvelWindowTest::targetNotInListRefused() {
    QFETCH(QString, typed);
    fixture::WriteShapes(path("lakes"), SHPT_POLYGONZ, 2);
    fixture::WriteAttributes(path("lakes"), 2);
    browseSource(path("lakes.shp"));
    browseTarget(path("out.shp"));
    typeInto(types2(), typed);
    // Makes sure that the completion has not replaced or extended the typed text, which could turn
    // the row into a valid choice.
    QCOMPARE(types2()->currentText(), typed);
    const QString before = Describe(*form_);

    MessageBox::setNextAnswer(QMessageBox::Ok);
    click("Button4");

    QVERIFY(MessageBox::lastShown());
    QCOMPARE(MessageBox::lastShown()->text, kNotInList);
    QCOMPARE(MessageBox::lastShown()->caption, kTitle);
    QCOMPARE(MessageBox::lastShown()->icon, QMessageBox::NoIcon);
    QCOMPARE(Describe(*form_), before);
    QVERIFY(!QFileInfo::exists(path("out.shp")));
}

void KorvelWindowTest::errorBoxAfterMissingAttributes() {
    // No attribute table is written. The shapes are read and counted first, which gives the count
    // line, and the error comes with the attribute copy after it.
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 3);
    browseSource(path("rivers.shp"));
    browseTarget(path("rivers2d.shp"));

    MessageBox::setNextAnswer(QMessageBox::Ok);
    click("Button4");

    QVERIFY(MessageBox::lastShown());
    QCOMPARE(MessageBox::lastShown()->icon, QMessageBox::Critical);
    QCOMPARE(MessageBox::lastShown()->caption, kTitle);
    QCOMPARE(MessageBox::lastShown()->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY2(MessageBox::lastShown()->text.contains(path("rivers.dbf")),
             qPrintable(MessageBox::lastShown()->text));
    // The handler ended at the error: the log stops at the count line.
    QCOMPARE(logLines(), (QStringList{"開始", "処理中..3件"}));
    QVERIFY(!QFileInfo::exists(path("rivers2d.dbf")));
    QVERIFY(form_->isVisible());

    // The window carries on: with the attribute file in place the same click converts.
    MessageBox::reset();
    fixture::WriteAttributes(path("rivers"), 3);
    click("Button4");
    QVERIFY(!MessageBox::lastShown());
    // The log keeps the count line of the failed run, so the second run adds its own two lines
    // after it.
    QCOMPARE(logLines(), (QStringList{"開始", "処理中..3件", "処理中..3件", "正常終了"}));
    QCOMPARE(fixture::ReadShapes(path("rivers2d"))->records.size(), std::size_t(3));
    QCOMPARE(fixture::ReadBytes(path("rivers2d.dbf")), fixture::ReadBytes(path("rivers.dbf")));
}

void KorvelWindowTest::realMessageBoxes_data() {
    QTest::addColumn<bool>("withSource"); // without, both lists show the same type
    QTest::addColumn<int>("icon");
    QTest::newRow("same type") << false << int(QMessageBox::NoIcon);
    QTest::newRow("error") << true << int(QMessageBox::Critical);
}

void KorvelWindowTest::realMessageBoxes() {
    QFETCH(bool, withSource);
    QFETCH(int, icon);
    if (withSource) {
        fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 1); // and no attribute file
        browseSource(path("rivers.shp"));
        browseTarget(path("out"));
    }

    struct Seen {
        QString caption, text;
        // NoIcon has the value 0, so a default of 0 would pass the "same type" row even if no box
        // had come up. -1 matches no icon.
        int icon = -1;
        QMessageBox::StandardButtons buttons;
        bool modal = false;
        QPoint centre, screenCentre;
    } seen;
    // No answer is queued in the MessageBox seam here, so the real box comes up. It is copied into
    // `seen` and checked after the click, because a failing check inside the lambda would return
    // from the lambda alone.
    AnswerNextModal<QMessageBox>([&seen](QMessageBox* box) {
        seen = {box->windowTitle(), box->text(), int(box->icon()), box->standardButtons(),
                box->isModal(), box->frameGeometry().center(),
                box->screen()->availableGeometry().center()};
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    click("Button4");

    QCOMPARE(seen.caption, kTitle);
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(seen.modal);
    // Centred on the screen, not over the window.
    QVERIFY2((seen.centre - seen.screenCentre).manhattanLength() <= 6,
             qPrintable(QStringLiteral("box centre %1,%2").arg(seen.centre.x()).arg(seen.centre.y())));
    if (withSource)
        QVERIFY(seen.text.contains("rivers.dbf"));
    else
        QCOMPARE(seen.text, kSameType);
    QVERIFY(!QApplication::activeModalWidget());
}

void KorvelWindowTest::realOpenDialog() {
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 1);
    fixture::WriteShapes(path("ROADS"), SHPT_ARC, 1);
    // Only the .shp is renamed: the filter *.shp has to list the upper-case name too.
    QFile::rename(path("ROADS.shp"), path("ROADS.SHP"));
    fixture::WriteBytes(path("notes.txt"), "x");

    QStringList filters, shapeFiles, allFiles;
    AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo"))
            filters = Items(types);
        // Into the fixture's folder as a user goes there: its path and Return.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        name->setText(dir_->path());
        QTest::keyClick(name, Qt::Key_Return);
        // The first filter must list just these two, so notes.txt and the .shx files count as
        // errors in the exact comparison below. The sort goes by character code, which puts ROADS
        // before rivers.
        shapeFiles = ListedFiles(dialog, {"ROADS.SHP", "rivers.shp"});
        dialog->selectNameFilter(dialog->nameFilters().value(1));
        allFiles = ListedFiles(dialog, {"notes.txt"});
        // A bare name is enough because the dialog is already in the fixture's folder. This Return
        // accepts the dialog, where the earlier one only changed the folder.
        name->setText("rivers.shp");
        QTest::keyClick(name, Qt::Key_Return);
    });
    click("Button1");

    QCOMPARE(filters, (QStringList{"Shape files (*.shp)", "Alls files (*.*)"}));
    QCOMPARE(shapeFiles, (QStringList{"ROADS.SHP", "rivers.shp"}));
    QVERIFY(allFiles.contains("notes.txt") && allFiles.contains("rivers.shx"));
    QCOMPARE(edit1()->text(), path("rivers"));
    QCOMPARE(types1()->currentText(), QStringLiteral("SHPT_ARCZ"));
}

void KorvelWindowTest::realSaveDialog() {
    QStringList filters;
    AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo"))
            filters = Items(types);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        // The file does not exist, so the dialog accepts the name without asking about
        // overwriting. The window then has to cut the ending, as it does for an answer from the
        // seam.
        name->setText(path("rivers2d.shp"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    click("Button2");

    QCOMPARE(filters, (QStringList{"Shape files (*.shp)", "Alls files (*.*)"}));
    QCOMPARE(edit2()->text(), path("rivers2d"));
}

void KorvelWindowTest::closeButtonEndsTheProgram() {
    // The window closes as by its close box; closing the last window ends the loop.
    struct CloseSpy : QObject {
        int closes = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            closes += e->type() == QEvent::Close;
            // Returning false passes the event on, so the window really closes while the filter
            // counts.
            return false;
        }
    } spy;
    form_->installEventFilter(&spy);
    click("Button3");
    QCOMPARE(spy.closes, 1);
    QVERIFY(!form_->isVisible());
    // Only the setting is checked. The test drives the window without relying on the program's
    // main loop, so there is no loop whose end could be observed here.
    QVERIFY(QApplication::quitOnLastWindowClosed());
}

void KorvelWindowTest::progressDialogShowsCount() {
    // Set before the dialog object is built, so that the first call of advance() already brings
    // the dialog up. advance() returns true as long as the conversion may go on.
    ConversionProgressDialog::setShowDelay(0ms);
    ConversionProgressDialog progress(form_.get());
    QVERIFY(progress.advance(0, 200000));
    QProgressDialog* dialog = progressDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), kTitle);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(dialog->labelText(), QStringLiteral("変換中… 0 / 200,000 件"));
    const auto buttons = dialog->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.front()->text(), QStringLiteral("中止"));

    QVERIFY(progress.advance(12345, 200000));
    QCOMPARE(dialog->labelText(), QStringLiteral("変換中… 12,345 / 200,000 件"));
    QCOMPARE(dialog->maximum(), 200000);
    QCOMPARE(dialog->value(), 12345);
    // The full count (records written, then the attribute copy) keeps the dialog up.
    QVERIFY(progress.advance(200000, 200000));
    // A QProgressDialog resets and hides itself by default when its value reaches the maximum. The
    // full count is given twice because the attribute copy goes on reporting it after the last
    // record.
    QVERIFY(progress.advance(200000, 200000));
    QCOMPARE(progressDialog(), dialog);
    QCOMPARE(dialog->value(), 200000);
    QCOMPARE(dialog->labelText(), QStringLiteral("変換中… 200,000 / 200,000 件"));
    QVERIFY(!progress.cancelled());
}

void KorvelWindowTest::longConversion_data() {
    QTest::addColumn<int>("showDelayMs");
    QTest::addColumn<bool>("dialogExpected");
    QTest::newRow("progress shown") << 0 << true;
    // A delay of one hour, 3,600,000 ms, which no run of the test reaches. The window must stay
    // responsive without the dialog as well.
    QTest::newRow("before progress shows") << 3600 * 1000 << false;
}

void KorvelWindowTest::longConversion() {
    QFETCH(int, showDelayMs);
    QFETCH(bool, dialogExpected);
    const QString wells = largeSource();
    browseSource(wells + ".shp");
    browseTarget(path("out.shp"));
    ConversionProgressDialog::setShowDelay(std::chrono::milliseconds(showDelayMs));

    // What the window showed while it converted, seen from its own event loop.
    struct Seen {
        int maximum = -1, value = -1;
        QString label;
    };
    QList<Seen> seen;
    int loopTurns = 0;
    QTimer sampler;
    sampler.setInterval(0);
    // The click on Button4 returns only when the conversion has ended, so this timer can fire with
    // isConverting() true only if the conversion turns the event loop itself. Turns are counted
    // before looking for the dialog, which gives the row without one its proof too.
    connect(&sampler, &QTimer::timeout, this, [&] {
        if (!form_->isConverting())
            return;
        ++loopTurns;
        if (QProgressDialog* dialog = progressDialog())
            seen.append({dialog->maximum(), dialog->value(), dialog->labelText()});
    });
    struct PaintCounter : QObject {
        TKorvelF* form = nullptr;
        int whileConverting = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            whileConverting += e->type() == QEvent::Paint && form->isConverting();
            return false;
        }
    } paints;
    paints.form = form_.get();
    // The run log paints its text on its viewport, so the filter has to sit there to see the paint
    // events.
    memo()->viewport()->installEventFilter(&paints);
    sampler.start();

    click("Button4");
    sampler.stop();

    QCOMPARE(logLines(), (QStringList{"開始", "処理中..70000件", "正常終了"}));
    QVERIFY(!form_->isConverting());
    QVERIFY(!progressDialog());
    // The window handled its events and painted the count line while converting.
    QVERIFY(loopTurns > 0);
    QVERIFY(paints.whileConverting > 0);
    QCOMPARE(!seen.isEmpty(), dialogExpected);
    for (qsizetype i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen[i].maximum, kRecords);
        QVERIFY(seen[i].value >= 0 && seen[i].value <= kRecords);
        // The dialog may show the same count twice but must not go back. Its last sample has to be
        // the full count, which is there to be seen while the attribute table is copied.
        if (i > 0)
            QVERIFY(seen[i].value >= seen[i - 1].value);
    }
    if (dialogExpected) {
        QCOMPARE(seen.last().value, kRecords);
        QCOMPARE(seen.last().label, QStringLiteral("変換中… 70,000 / 70,000 件"));
    }

    // The same bytes as a conversion that reports nothing.
    RunLogLines log;
    // Converts the same source without window or progress reports, into a second target in the
    // same folder. All three files must agree, so turning the event loop in between may not change
    // a byte of the output.
    korvel::ConvertShapeFile(korvel::ToFileName(wells), korvel::ToFileName(path("plain")), log);
    QCOMPARE(log.lines.last(), QStringLiteral("正常終了"));
    for (const char* extension : {".shp", ".shx", ".dbf"}) {
        const QByteArray converted = fixture::ReadBytes(path("out") + extension);
        QVERIFY2(!converted.isEmpty(), extension);
        QVERIFY2(converted == fixture::ReadBytes(path("plain") + extension), extension);
    }
}

void KorvelWindowTest::duringConversion_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("cancels");
    QTest::addColumn<bool>("windowStaysOpen");

    QTest::newRow("cancel button") << "cancel button" << true << true;
    QTest::newRow("Escape in the dialog") << "escape" << true << true;
    QTest::newRow("dialog's close box") << "close dialog" << true << true;
    QTest::newRow("window's close box") << "close window" << true << false;
    // An action that starts with "Button" is the object name of the button to click. Both ways of
    // closing the window stop the conversion as well, while the rows after this one must leave it
    // running to its end.
    QTest::newRow("close button") << "Button3" << true << false;
    QTest::newRow("convert clicked again") << "Button4" << false << true;
    QTest::newRow("source browse clicked") << "Button1" << false << true;
    QTest::newRow("target browse clicked") << "Button2" << false << true;
    QTest::newRow("source dropped") << "drop" << false << true;
}

void KorvelWindowTest::duringConversion() {
    QFETCH(QString, action);
    QFETCH(bool, cancels);
    QFETCH(bool, windowStaysOpen);
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 300);
    fixture::WriteAttributes(path("rivers"), 300);
    fixture::WriteShapes(path("other"), SHPT_POINT, 1);
    // Taken before the conversion, so a cancelled run must leave exactly these files, with no
    // out.* and no temporary ones. other.shp is a point file: had it been opened during the
    // conversion, the source box and the type lists would change.
    const QStringList sourceFiles = FilesIn(dir_->path());
    browseSource(path("rivers.shp"));
    browseTarget(path("out.shp"));
    const QString before = Describe(*form_);
    ConversionProgressDialog::setShowDelay(0ms);

    bool dropAccepted = false;
    // The lambda refers to local variables. That holds because click("Button4") below does not
    // return before the conversion is over, and the action runs inside it.
    auto ran = duringNextConversion([&] {
        QProgressDialog* dialog = progressDialog();
        if (action == "cancel button")
            QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
        else if (action == "escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (action == "close dialog")
            dialog->close();
        else if (action == "close window")
            form_->close();
        else if (action == "drop") {
            const auto data = UrlData({QUrl::fromLocalFile(path("other.shp"))});
            // The events arrive already accepted, so the window has to refuse them actively;
            // simply ignoring a drop during a conversion would leave it accepted.
            const DragOutcome outcome = DragAndDrop(form_.get(), *data, false);
            dropAccepted = outcome.entered || outcome.moved || outcome.dropped;
        } else {
            // A click as in the half second before the dialog comes up and blocks
            // the window (the test's clicks go past the dialog).
            FileDialog::instance().setNextFileName(path("other.shp"));
            click(action.toLatin1().constData());
        }
    });
    click("Button4");

    QVERIFY(*ran);
    QVERIFY(!form_->isConverting());
    QVERIFY(!dropAccepted);
    FileDialog::instance().reset();
    if (cancels) {
        QCOMPARE(logLines(), (QStringList{"開始", "処理中..300件", kCancelled}));
        QCOMPARE(FilesIn(dir_->path()), sourceFiles);
    } else {
        QCOMPARE(logLines(), (QStringList{"開始", "処理中..300件", "正常終了"}));
        QCOMPARE(fixture::ReadShapes(path("out"))->records.size(), std::size_t(300));
        // Nothing else was started: the boxes and lists are as they were.
        QCOMPARE(Describe(*form_).section(u'\n', 0, 5), before.section(u'\n', 0, 5));
    }
    QCOMPARE(form_->isVisible(), windowStaysOpen);
    QVERIFY(!progressDialog());
}

void KorvelWindowTest::dropOpensSource_data() {
    QTest::addColumn<QString>("file"); // the dropped one of the pair's files
    QTest::addColumn<QString>("onto");
    QTest::addColumn<QString>("expectedBase");

    QTest::newRow("shape file onto the window") << "rivers.shp" << "KorvelF" << "rivers";
    QTest::newRow("index file onto the source box") << "rivers.shx" << "Edit1" << "rivers";
    QTest::newRow("attribute file onto the run log") << "rivers.dbf" << "Memo1" << "rivers";
    QTest::newRow("upper case onto a type list") << "ROADS.SHP" << "ComboBox1" << "ROADS";
    QTest::newRow("mixed case, Japanese name onto a button") << "河川.Dbf" << "Button4" << "河川";
}

void KorvelWindowTest::dropOpensSource() {
    QFETCH(QString, file);
    QFETCH(QString, onto);
    QFETCH(QString, expectedBase);
    fixture::WriteShapes(path(expectedBase), SHPT_ARCZ, 2);
    fixture::WriteAttributes(path(expectedBase), 2);
    // The dropped file in the letter case of its row; shapelib finds either case.
    const QString written = path(expectedBase) + "." + QFileInfo(file).suffix().toLower();
    if (written != path(file))
        QVERIFY(QFile::rename(written, path(file)));

    // Where the window system would deliver it: the deepest widget that takes drops.
    QWidget* target = onto == "KorvelF" ? form_.get() : control<QWidget>(onto.toLatin1().constData());
    if (auto* log = qobject_cast<QPlainTextEdit*>(target))
        target = log->viewport();
    if (auto* list = qobject_cast<QComboBox*>(target))
        target = list->lineEdit();
    if (auto* button = qobject_cast<QPushButton*>(target)) {
        QVERIFY(!button->acceptDrops());
        target = form_.get();
    }
    QVERIFY(target->acceptDrops());

    const auto data = UrlData({QUrl::fromLocalFile(path(file))});
    const DragOutcome outcome = DragAndDrop(target, *data, true);

    QVERIFY(outcome.entered && outcome.moved && outcome.dropped);
    // Move was offered too, but a drop answered with it tells the program the file came from that
    // it may remove the original. Copy leaves the user's file where it is.
    QCOMPARE(outcome.action, Qt::CopyAction);
    QCOMPARE(edit1()->text(), path(expectedBase));
    QCOMPARE(Items(types1()), QStringList{"SHPT_ARCZ"});
    QCOMPARE(Items(types2()), kArcTypes);
    QCOMPARE(korvel::TargetShapeType, 3);
    QCOMPARE(memo()->toPlainText(), QStringLiteral("開始"));
    QCOMPARE(edit2()->text(), QString());
}

void KorvelWindowTest::dropOnTargetBoxNamesTarget_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expectedBase");
    QTest::newRow("shape file") << "rivers2d.shp" << "rivers2d";
    QTest::newRow("upper-case attribute file") << "OLD.DBF" << "OLD";
}

void KorvelWindowTest::dropOnTargetBoxNamesTarget() {
    QFETCH(QString, file);
    QFETCH(QString, expectedBase);
    // A real SHPT_ARCZ file stands behind the first row, so if the drop did inspect it, the type
    // lists would change and the comparison would fail.
    fixture::WriteShapes(path("rivers2d"), SHPT_ARCZ, 1);
    fixture::WriteBytes(path("OLD.DBF"), "x");
    const QString before = Describe(*form_);

    const auto data = UrlData({QUrl::fromLocalFile(path(file))});
    const DragOutcome outcome = DragAndDrop(edit2(), *data, true);

    QVERIFY(outcome.entered && outcome.moved && outcome.dropped);
    QCOMPARE(edit2()->text(), path(expectedBase));
    // Nothing inspected: everything but the target box is as it was.
    QStringList expected = before.split(u'\n');
    // Field 1 of Describe is the target box; all the other fields must match the text taken before
    // the drop.
    expected[1] = path(expectedBase);
    QCOMPARE(Describe(*form_), expected.join(u'\n'));
}

void KorvelWindowTest::refusedDrops_data() {
    QTest::addColumn<QStringList>("urls"); // local names are made in the fixture folder
    QTest::addColumn<QString>("onto");
    QTest::addColumn<int>("offered");

    const int all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QTest::newRow("text file") << QStringList{"notes.txt"} << "KorvelF" << all;
    QTest::newRow("no extension") << QStringList{"rivers"} << "KorvelF" << all;
    QTest::newRow("shape extension not last") << QStringList{"rivers.shp.txt"} << "Edit1" << all;
    QTest::newRow("spatial index") << QStringList{"rivers.sbn"} << "KorvelF" << all;
    // The ending alone is not enough: refusedDrops makes a real folder of this name, and a drop
    // must name a file.
    QTest::newRow("folder named like a shape file") << QStringList{"folder.shp"} << "KorvelF" << all;
    QTest::newRow("two shape files") << QStringList{"rivers.shp", "rivers.dbf"} << "KorvelF" << all;
    QTest::newRow("two onto the target box") << QStringList{"rivers.shp", "rivers.dbf"} << "Edit2" << all;
    QTest::newRow("web address") << QStringList{"https://example.com/rivers.shp"} << "KorvelF" << all;
    QTest::newRow("web address onto the target box")
        << QStringList{"https://example.com/rivers.shp"} << "Edit2" << all;
    QTest::newRow("text file onto the target box") << QStringList{"notes.txt"} << "Edit2" << all;
    // A plain shape file that other rows show to be acceptable by name; it is refused here solely
    // because the drag does not offer a copy.
    QTest::newRow("only to be moved") << QStringList{"rivers.shp"} << "KorvelF" << int(Qt::MoveAction);
}

void KorvelWindowTest::refusedDrops() {
    QFETCH(QStringList, urls);
    QFETCH(QString, onto);
    QFETCH(int, offered);
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 1);
    fixture::WriteBytes(path("notes.txt"), "x");
    fixture::WriteBytes(path("rivers.shp.txt"), "x");
    fixture::WriteBytes(path("rivers.sbn"), "x");
    QVERIFY(QDir(dir_->path()).mkdir("folder.shp"));
    const QString before = Describe(*form_);

    QList<QUrl> list;
    // Names with "://" are taken as web addresses and the rest become files in the fixture's
    // folder. The web address ends in .shp on purpose, so a check of the ending alone would let it
    // through.
    for (const QString& u : urls)
        list << (u.contains("://") ? QUrl(u) : QUrl::fromLocalFile(path(u)));
    QWidget* target = onto == "KorvelF" ? form_.get() : control<QWidget>(onto.toLatin1().constData());
    const auto data = UrlData(list);
    // The events arrive accepted and have to be turned down at the entering. DragAndDrop then
    // sends neither move nor drop, which is why the other two flags must be false as well.
    const DragOutcome outcome = DragAndDrop(target, *data, false, Qt::DropActions(offered));

    QVERIFY(!outcome.entered);
    QVERIFY(!outcome.moved);
    QVERIFY(!outcome.dropped);
    QCOMPARE(Describe(*form_), before);
}

void KorvelWindowTest::draggedTextStaysText() {
    // Text dragged into a name box is typed text, as before; nothing is inspected.
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 1);
    QMimeData data;
    data.setText(path("rivers.shp"));
    const DragOutcome outcome = DragAndDrop(edit1(), data, true);
    QVERIFY(outcome.dropped);
    // The ending .shp stays in the box, unlike after a dropped file, where only the base name is
    // entered. The file exists, so an inspection would have shown in the type lists.
    QCOMPARE(edit1()->text(), path("rivers.shp"));
    QCOMPARE(Items(types1()), kInitialTypes);
    QCOMPARE(memo()->toPlainText(), QStringLiteral("開始"));
}

// Supplies main(), which creates the QApplication before the test object, so qApp is ready in
// initTestCase. The .moc file is included after it because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(KorvelWindowTest)
#include "KorvelWindowTest.moc"
