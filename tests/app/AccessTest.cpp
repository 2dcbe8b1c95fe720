// The window as a screen reader and the keyboard meet it: every control has a name
// a listener can tell from the others' (read in-process through QAccessible, as a
// screen reader's bridge reads it, also under Wine where no UI Automation client
// exists), each type in the lists says what it holds, Enter on a focused button
// clicks it, and Esc closes an idle batch box.

#include "WindowTest.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include <map>
#include <set>
#include <tuple>

#include <shapefil.h>

#include "ShapeFixtures.h"
#include "batch/BatchBox.h"
#include "dialogs/FileDialog.h"
#include "dialogs/MessageBox.h"
#include "preview/PreviewWindow.h"

using namespace window_test;
using korvel::BatchBox;
using korvel::FileDialog;
using korvel::MessageBox;

namespace {

QString Said(QWidget* widget, QAccessible::Text what) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(what) : QStringLiteral("(no accessible interface)");
}

// What a listener hears of each control that takes the focus in `window`: its
// role, name and description. Empty names and two controls heard alike fail.
void EveryControlIsToldApart(QWidget* window) {
    std::set<std::tuple<int, QString, QString>> heard;
    int controls = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(window) || w->window() != window)
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(face, qPrintable(w->objectName()));
        const QString name = face->text(QAccessible::Name);
        const QString description = face->text(QAccessible::Description);
        const QString what =
            QStringLiteral("%1 (%2) heard as \"%3\" / \"%4\"")
                .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()), name, description);
        QVERIFY2(!name.trimmed().isEmpty(), qPrintable(what));
        const auto key = std::make_tuple(int(face->role()), name, description);
        QVERIFY2(heard.count(key) == 0, qPrintable("heard twice: " + what));
        heard.insert(key);
        ++controls;
    }
    QVERIFY(controls > 0);
}

// How often each push button of `window` is clicked from now on.
class Clicks {
public:
    explicit Clicks(QWidget* window) {
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            counts_[b] = 0;
            QObject::connect(b, &QPushButton::clicked, &context_, [this, b] { ++counts_[b]; });
        }
    }
    // The buttons clicked, by name, each once per click.
    QStringList clicked() const {
        QStringList names;
        for (const auto& [button, count] : counts_)
            for (int i = 0; i < count; ++i)
                names << button->objectName();
        return names;
    }

private:
    QObject context_;
    std::map<QPushButton*, int> counts_;
};

} // namespace

class AccessTest : public WindowTest {
    Q_OBJECT

private slots:
    void controlsAreNamed_data();
    void controlsAreNamed();
    void everyControlIsToldApart_data();
    void everyControlIsToldApart();
    void typesSayWhatTheyHold();
    void enterClicksTheFocusedButton_data();
    void enterClicksTheFocusedButton();
    void enterInABoxClicksNothing();
    void batchBoxKeys();
    void batchBoxTabFollowsItsRows();

private:
    BatchBox* box() { return form_->batchBox(); }
};

void AccessTest::controlsAreNamed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    // The name boxes are named by their captions, as a listener expects.
    QTest::newRow("Edit1") << "入力ファイル（SHP）"
                           << "";
    QTest::newRow("Edit2") << "出力ファイル（SHP)"
                           << "";
    // The two 参　照 buttons say which file they pick.
    QTest::newRow("Button1") << "参　照"
                             << "入力ファイルを選ぶ";
    QTest::newRow("Button2") << "参　照"
                             << "出力ファイルを選ぶ";
    QTest::newRow("Button3") << "閉じる"
                             << "コルヴェル変換を閉じる";
    QTest::newRow("Button4") << "変換実行"
                             << "変換を実行する";
    QTest::newRow("ComboBox1") << "入力のタイプ"
                               << "";
    QTest::newRow("ComboBox2") << "変換後のタイプ"
                               << "";
    QTest::newRow("Memo1") << "実行ログ"
                           << "";
}

void AccessTest::controlsAreNamed() {
    QFETCH(QString, name);
    QFETCH(QString, description);
    QWidget* w = control<QWidget>(QTest::currentDataTag());
    QCOMPARE(Said(w, QAccessible::Name), name);
    QCOMPARE(Said(w, QAccessible::Description), description);
    // Names add to what the window shows; the captions stay as they are.
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        QCOMPARE(button->text(), name);
        QCOMPARE(button->toolTip(), description);
    }
}

void AccessTest::everyControlIsToldApart_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << "main";
    QTest::newRow("batch box") << "batch";
    QTest::newRow("preview") << "preview";
}

void AccessTest::everyControlIsToldApart() {
    QFETCH(QString, window);
    QWidget* shown = form_.get();
    if (window == "batch") {
        form_->OpenBatch();
        shown = box();
    } else if (window == "preview") {
        fixture::WriteShapes(path("lakes"), SHPT_POLYGONZ, 2);
        fixture::WriteAttributes(path("lakes"), 2);
        browseSource(path("lakes.shp"));
        form_->OpenPreview();
        shown = form_->previewWindow();
    }
    QVERIFY(shown);
#ifndef _WIN32
    // Announced as a window (a frame) when it gets the focus. (On Windows the
    // window's frame is the system's own window, which UI Automation names.)
    QCOMPARE(QAccessible::queryAccessibleInterface(shown)->role(), QAccessible::Window);
#endif
    EveryControlIsToldApart(shown);
}

void AccessTest::typesSayWhatTheyHold() {
    // The initial lists, then a target list refilled by reading a file.
    const auto tips = [](const QComboBox* box) {
        QStringList said;
        for (int i = 0; i < box->count(); ++i)
            said << box->itemData(i, Qt::ToolTipRole).toString() + "|" +
                        box->itemData(i, Qt::AccessibleDescriptionRole).toString();
        return said;
    };
    QCOMPARE(tips(types1()).mid(0, 6),
             (QStringList{"ポイント|ポイント", "ライン|ライン", "ポリゴン|ポリゴン", "マルチポイント|マルチポイント",
                          "ポイント（Z値）|ポイント（Z値）", "ライン（Z値）|ライン（Z値）"}));
    fixture::WriteShapes(path("lakes"), SHPT_POLYGONZ, 2);
    browseSource(path("lakes.shp"));
    QCOMPARE(Items(types1()), QStringList{"SHPT_POLYGONZ"});
    QCOMPARE(tips(types1()), QStringList{"ポリゴン（Z値）|ポリゴン（Z値）"});
    QCOMPARE(tips(types2()).mid(0, 3),
             (QStringList{"ライン|ライン", "ライン（Z値）|ライン（Z値）", "ライン（M値）|ライン（M値）"}));
}

void AccessTest::enterClicksTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    for (const char* button : {"Button1", "Button2", "Button3", "Button4"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 Return").arg(button))) << button << int(Qt::Key_Return);
        QTest::newRow(qPrintable(QStringLiteral("%1 keypad Enter").arg(button))) << button << int(Qt::Key_Enter);
    }
}

void AccessTest::enterClicksTheFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    auto* pressed = control<QPushButton>(button.toLatin1().constData());
    // What each click brings up is answered: the dialogs cancelled, the same-type box.
    FileDialog::instance().setNextFileName(QString());
    MessageBox::setNextAnswer(QMessageBox::Ok);
    const Clicks clicks(form_.get());
    pressed->setFocus();
    QCOMPARE(QApplication::focusWidget(), pressed);
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(pressed, Qt::Key(key), modifiers);
    QCOMPARE(clicks.clicked(), QStringList{button});
    if (button == "Button4")
        QCOMPARE(MessageBox::lastShown()->text, kSameType);
    // 閉じる closed the window; the others leave it open.
    QCOMPARE(form_->isVisible(), button != "Button3");
}

void AccessTest::enterInABoxClicksNothing() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    const Clicks clicks(form_.get());
    for (QWidget* w :
         {static_cast<QWidget*>(edit1()), static_cast<QWidget*>(types2()), static_cast<QWidget*>(memo())}) {
        w->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QCOMPARE(clicks.clicked(), QStringList());
    QVERIFY(form_->isVisible());
    QVERIFY(!MessageBox::lastShown());
}

// Enter clicks the box's buttons too; Esc closes the box, except while its batch
// runs (closing then would stop it; 中止 is the button for that).
void AccessTest::batchBoxKeys() {
    QVERIFY(QDir().mkpath(path("src")));
    for (const char* name : {"a", "b"}) {
        fixture::WriteShapes(path(QStringLiteral("src/%1").arg(name)), SHPT_POINTZ, 3);
        fixture::WriteAttributes(path(QStringLiteral("src/%1").arg(name)), 3);
    }
    QVERIFY(QDir().mkpath(path("out")));
    form_->OpenBatch({path("src")});
    QVERIFY(QTest::qWaitForWindowActive(box()));
    // The folder is read off the window's thread; 変換実行 waits for it.
    QTRY_VERIFY(!box()->isListing());
    auto* output = box()->findChild<QLineEdit*>("OutputFolder");
    output->selectAll();
    output->insert(path("out"));

    ConversionGate gate;
    QSignalSpy finished(box(), &BatchBox::batchFinished);
    auto* run = box()->findChild<QPushButton*>("Run");
    box()->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), box());
    run->setFocus();
    QVERIFY(run->isEnabled());
    QCOMPARE(QApplication::focusWidget(), run);
    QTest::keyClick(run, Qt::Key_Return);
    QTRY_VERIFY2(gate.holding(),
                 qPrintable(MessageBox::lastShown() ? MessageBox::lastShown()->text : box()->Summary()));
    QVERIFY(box()->isRunning());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box(), Qt::Key_Escape);
    QVERIFY(box()->isVisible());
    QVERIFY(box()->isRunning());
    gate.release();
    QVERIFY(finished.wait(30000));
    QCOMPARE(box()->Summary(), QStringLiteral("正常終了 2ファイル、失敗 0ファイル"));
    QVERIFY(box()->isVisible());

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box(), Qt::Key_Escape);
    QVERIFY(!box()->isVisible());
    QVERIFY(form_->isVisible());

    // Opened again, its 閉じる by Enter.
    form_->OpenBatch();
    QVERIFY(QTest::qWaitForWindowActive(box()));
    box()->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), box());
    auto* close = box()->findChild<QPushButton*>("Close");
    close->setFocus();
    QCOMPARE(QApplication::focusWidget(), close);
    QTest::keyClick(close, Qt::Key_Return);
    QVERIFY(!box()->isVisible());
}

void AccessTest::batchBoxTabFollowsItsRows() {
    // Tab goes through the box as it is read, row by row and left to right, and
    // leaves the list at once (the arrows move in it): a control reached out of its
    // place, or a list of cells to tab through, loses a keyboard user on the way.
    QVERIFY(QDir().mkpath(path("src")));
    for (const char* name : {"a", "b"}) {
        fixture::WriteShapes(path(QStringLiteral("src/%1").arg(name)), SHPT_POINTZ, 3);
        fixture::WriteAttributes(path(QStringLiteral("src/%1").arg(name)), 3);
    }
    form_->OpenBatch({path("src")});
    QVERIFY(QTest::qWaitForWindowActive(box()));
    QTRY_VERIFY(!box()->isListing());
    QCOMPARE(box()->findChild<QTableView*>("Sets")->model()->rowCount(), 2);
    box()->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), box());
    const QStringList order = {"Rule",   "Subfolders", "Sets",    "AddFiles",     "AddFolder",
                               "Remove", "CopyLog",    "SaveLog", "OutputFolder", "BrowseOutput",
                               "Suffix", "OpenOutput", "Run",     "Close",        "Rule"};
    box()->findChild<QWidget*>("Rule")->setFocus();
    QStringList visited{"Rule"};
    for (int i = 1; i < order.size(); ++i) {
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    QCOMPARE(visited, order);
}

QTEST_MAIN(AccessTest)
#include "AccessTest.moc"
