// The window as it opens: its frame, controls, texts, tab order and the close button.

#include "WindowTest.h"

#include <QFontInfo>
#include <QLabel>
#include <QScreen>

#include "ShapeTypes.h"
#include "batch/BatchBox.h"
#include "platform/Platform.h"
#include "preview/PreviewWindow.h"
#include "shell/Application.h"
#include "ui_KorvelU.h"

using namespace window_test;

class LayoutTest : public WindowTest {
    Q_OBJECT

private slots:
    void startUpState();
    void windowFrameAndFont();
    void controls_data();
    void controls();
    void tabOrder();
    void closeButtonEndsTheProgram();
    void otherWindowsOpenWithinTheScreen_data();
    void otherWindowsOpenWithinTheScreen();
};

void LayoutTest::startUpState() {
    QCOMPARE(types1()->currentText(), QStringLiteral("SHPT_POINT"));
    QCOMPARE(types2()->currentText(), QStringLiteral("SHPT_POINT"));
    QCOMPARE(Items(types1()), kInitialTypes);
    QCOMPARE(Items(types2()), kInitialTypes);
    QCOMPARE(memo()->toPlainText(), QStringLiteral("開始"));
    QCOMPARE(edit1()->text(), QString());
    QCOMPARE(edit2()->text(), QString());
    QCOMPARE(korvel::TargetShapeType, 0);
}

void LayoutTest::windowFrameAndFont() {
    QCOMPARE(form_->objectName(), QStringLiteral("KorvelF"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("コルヴェル変換"));
    // Nothing Qt would append to the caption on screen.
    QVERIFY(QGuiApplication::applicationDisplayName() == QGuiApplication::applicationName());
    QCOMPARE(form_->pos(), QPoint(280, 118));
    QCOMPARE(form_->size(), QSize(430, 271));
    QCOMPARE(form_->minimumSize(), QSize(430, 271));
    QCOMPARE(form_->maximumSize(), QSize(430, 271));

    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    QCOMPARE(form_->palette().color(QPalette::Window), form_->palette().color(QPalette::Button));

    const QList<QWidget*> widgets = form_->findChildren<QWidget*>() << form_.get();
    for (QWidget* w : widgets) {
        QCOMPARE(w->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(w->font().pixelSize(), 12);
    }
    const QString drawnIn = QFontInfo(form_->font()).family();
#ifdef _WIN32
    // MS PGothic, or the Japanese UI font of a Windows without it (IPAPGothic in
    // the Wine prefix the tests run in).
    QVERIFY2(korvel::UiFontSubstitutes().contains(drawnIn), qPrintable(drawnIn));
#else
    // The Windows family is not installed here; a Japanese Gothic stands in for it.
    QVERIFY2(drawnIn.contains("IPA") || drawnIn.contains("Noto Sans CJK JP"), qPrintable(drawnIn));
#endif
}

void LayoutTest::controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("Label1") << "QLabel"
                            << "入力ファイル（SHP）";
    QTest::newRow("Label2") << "QLabel"
                            << "出力ファイル（SHP)";
    QTest::newRow("Edit1") << "QLineEdit"
                           << "";
    QTest::newRow("Edit2") << "QLineEdit"
                           << "";
    QTest::newRow("Button1") << "QPushButton"
                             << "参\u3000照";
    QTest::newRow("Button2") << "QPushButton"
                             << "参\u3000照";
    QTest::newRow("Button3") << "QPushButton"
                             << "閉じる";
    QTest::newRow("Button4") << "QPushButton"
                             << "変換実行";
    QTest::newRow("Memo1") << "QPlainTextEdit"
                           << "開始";
    QTest::newRow("ComboBox1") << "QComboBox"
                               << "SHPT_POINT";
    QTest::newRow("ComboBox2") << "QComboBox"
                               << "SHPT_POINT";
}

void LayoutTest::controls() {
    QFETCH(QString, kind);
    QFETCH(QString, text);

    QWidget* w = form_->findChild<QWidget*>(QTest::currentDataTag());
    QVERIFY(w);
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    QVERIFY(w->isVisible());
    // The form holds the layout. The same form built on a bare widget tells where
    // the control was placed; the shown window must keep it there after its font,
    // its captions' sizing and showing have had their say.
    Ui::TKorvelF designed;
    QWidget bare;
    designed.setupUi(&bare);
    const QWidget* placed = bare.findChild<QWidget*>(QTest::currentDataTag());
    QVERIFY(placed);
    const QRect geometry = placed->geometry();
    QVERIFY(form_->rect().contains(w->geometry()));
    if (auto* label = qobject_cast<QLabel*>(w)) {
        QCOMPARE(label->text(), text);
        // Captions keep their place and grow with their text in whatever font draws it.
        QCOMPARE(label->pos(), geometry.topLeft());
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
        QVERIFY(label->height() >= label->fontMetrics().height());
        return;
    }
    QCOMPARE(w->geometry(), geometry);
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        QCOMPARE(button->text(), text);
        QVERIFY(button->fontMetrics().horizontalAdvance(text) < button->width());
    }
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
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCOMPARE(box->currentText(), QStringLiteral("SHPT_TYPED"));
        QCOMPARE(Items(box), kInitialTypes);
    }
}

void LayoutTest::tabOrder() {
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    const QStringList order = {"Edit1",   "Edit2", "Button1",   "Button2",   "Button3",
                               "Button4", "Memo1", "ComboBox1", "ComboBox2", "Edit1"};
    control<QWidget>("Edit1")->setFocus();
    QStringList visited{"Edit1"};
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

void LayoutTest::closeButtonEndsTheProgram() {
    // The window closes as by its close box; closing the last window ends the loop.
    struct CloseSpy : QObject {
        int closes = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            closes += e->type() == QEvent::Close;
            return false;
        }
    } spy;
    form_->installEventFilter(&spy);
    click("Button3");
    QCOMPARE(spy.closes, 1);
    QVERIFY(!form_->isVisible());
    QVERIFY(QApplication::quitOnLastWindowClosed());
}

void LayoutTest::otherWindowsOpenWithinTheScreen_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("batch box") << "batch";
    QTest::newRow("preview") << "preview";
    QTest::newRow("preview of both") << "both";
}

void LayoutTest::otherWindowsOpenWithinTheScreen() {
    // The test screen (800 wide) is narrower than these windows' own sizes, as a
    // laptop's is at 150 %: a window larger than its screen has its buttons out of
    // reach.
    QFETCH(QString, window);
    QWidget* opened = nullptr;
    if (window == QLatin1String("batch")) {
        form_->OpenBatch();
        opened = form_->batchBox();
    } else {
        form_->OpenPreview(window == QLatin1String("both"));
        opened = form_->previewWindow();
    }
    QVERIFY(opened && opened->isVisible());
    const QSize screen = opened->screen()->availableGeometry().size();
    QVERIFY2(opened->width() <= screen.width() && opened->height() <= screen.height(),
             qPrintable(QStringLiteral("%1 x %2 on %3 x %4")
                            .arg(opened->width())
                            .arg(opened->height())
                            .arg(screen.width())
                            .arg(screen.height())));
    // Its layout fits that size: nothing is squeezed below what it needs.
    const QSize needed = opened->minimumSizeHint();
    QVERIFY(needed.width() <= opened->width() && needed.height() <= opened->height());
}

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
