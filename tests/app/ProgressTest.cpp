// Long conversions: the progress dialog, and what the window does with clicks and
// closing while it converts.

#include "WindowTest.h"

#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QUrl>

#include <shapefil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "Bytes.h"
#include "ConvertShapeFile.h"
#include "MemoryControls.h"
#include "ShapeFixtures.h"
#include "commit/SetRecovery.h"
#include "commit/WorkingNames.h"
#include "conversion/ConversionProgressDialog.h"
#include "dialogs/FileDialog.h"
#include "os/FileSystem.h"
#include "platform/NativeText.h"

using namespace window_test;
using korvel::ConversionProgressDialog;
using korvel::FileDialog;
using namespace std::chrono_literals;

class ProgressTest : public WindowTest {
    Q_OBJECT

private slots:
    void progressDialogShowsCount();
    void longConversion_data();
    void longConversion();
    void duringConversion_data();
    void duringConversion();
    void windowRespondsWhileConverting();
    void sessionEndStopsAndCloses();
    void terminationSignalStopsAndQuits_data();
    void terminationSignalStopsAndQuits();
    void terminationSignalEndsAWaitForAnotherRunsCommit();

private:
    // A PointZ source of kRecords records with an attribute table over 1 MiB,
    // so that the attribute copy reports too; written once, for every test that
    // reads it. Returns its base name.
    static constexpr int kRecords = 70000;
    QString largeSource() {
        if (!large_) {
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
        auto* dialog = form_->findChild<QProgressDialog*>();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    std::unique_ptr<QTemporaryDir> large_;
};

void ProgressTest::progressDialogShowsCount() {
    ConversionProgressDialog::setShowDelay(0ms);
    int cancels = 0;
    ConversionProgressDialog progress(form_.get(), [&] { ++cancels; });
    progress.report(0, 200000);
    QProgressDialog* dialog = progressDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), kTitle);
    // Not modal: the window under it must still take its close box.
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    QCOMPARE(dialog->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(dialog->labelText(), QStringLiteral("変換中… 0 / 200,000 件"));
    const auto buttons = dialog->findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.front()->text(), QStringLiteral("中止"));

    progress.report(12345, 200000);
    QCOMPARE(dialog->labelText(), QStringLiteral("変換中… 12,345 / 200,000 件"));
    QCOMPARE(dialog->maximum(), 200000);
    QCOMPARE(dialog->value(), 12345);
    // The full count (records written, then the attribute copy) keeps the dialog up.
    progress.report(200000, 200000);
    progress.report(200000, 200000);
    QCOMPARE(progressDialog(), dialog);
    QCOMPARE(dialog->value(), 200000);
    QCOMPARE(dialog->labelText(), QStringLiteral("変換中… 200,000 / 200,000 件"));
    QCOMPARE(cancels, 0);
    // The button stops the conversion; the dialog stays until the conversion ends.
    QTest::mouseClick(buttons.front(), Qt::LeftButton);
    QVERIFY(cancels > 0);
}

void ProgressTest::longConversion_data() {
    QTest::addColumn<int>("showDelayMs");
    QTest::addColumn<bool>("dialogExpected");
    QTest::newRow("progress shown") << 0 << true;
    QTest::newRow("before progress shows") << 3600 * 1000 << false;
}

void ProgressTest::longConversion() {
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
    memo()->viewport()->installEventFilter(&paints);
    // The worker waits at its full count until the window has turned its loop,
    // painted and (with the dialog) shown that count: a conversion this small may
    // otherwise end before the window looks.
    ConversionGate gate([](int done, int total) { return done == total; });
    connect(&sampler, &QTimer::timeout, this, [&] {
        if (gate.reached() && loopTurns > 0 && paints.whileConverting > 0 &&
            (!dialogExpected || (!seen.isEmpty() && seen.last().value == kRecords)))
            gate.release();
    });
    sampler.start();

    QVERIFY(convert());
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
        if (i > 0)
            QVERIFY(seen[i].value >= seen[i - 1].value);
    }
    if (dialogExpected) {
        QCOMPARE(seen.last().value, kRecords);
        QCOMPARE(seen.last().label, QStringLiteral("変換中… 70,000 / 70,000 件"));
    }

    // The same bytes as a conversion that reports nothing.
    korvel::test::MemoryRunLog log;
    korvel::ConvertShapeFile(korvel::ToFileName(wells), korvel::ToFileName(path("plain")), log);
    QVERIFY(!log.lines.empty());
    QCOMPARE(QString::fromStdString(log.lines.back()), QStringLiteral("正常終了"));
    for (const char* extension : {".shp", ".shx", ".dbf"}) {
        const QByteArray converted = fixture::ReadBytes(path("out") + extension);
        QVERIFY2(!converted.isEmpty(), extension);
        QVERIFY2(converted == fixture::ReadBytes(path("plain") + extension), extension);
    }
}

void ProgressTest::duringConversion_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("withDialog"); // false: in the half second before it shows
    QTest::addColumn<bool>("cancels");
    QTest::addColumn<bool>("windowStaysOpen");

    QTest::newRow("cancel button") << "cancel button" << true << true << true;
    QTest::newRow("Escape in the dialog") << "escape" << true << true << true;
    QTest::newRow("dialog's close box") << "close dialog" << true << true << true;
    QTest::newRow("window's close box over the dialog") << "close window" << true << true << false;
    QTest::newRow("window's close box before the dialog") << "close window" << false << true << false;
    QTest::newRow("close button") << "Button3" << false << true << false;
    QTest::newRow("typing into the boxes over the dialog") << "type" << true << false << true;
    QTest::newRow("convert clicked again") << "Button4" << false << false << true;
    QTest::newRow("source browse clicked") << "Button1" << false << false << true;
    QTest::newRow("target browse clicked") << "Button2" << false << false << true;
    QTest::newRow("source dropped") << "drop" << false << false << true;
}

void ProgressTest::duringConversion() {
    QFETCH(QString, action);
    QFETCH(bool, withDialog);
    QFETCH(bool, cancels);
    QFETCH(bool, windowStaysOpen);
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 300);
    fixture::WriteAttributes(path("rivers"), 300);
    fixture::WriteShapes(path("other"), SHPT_POINT, 1);
    const QStringList sourceFiles = FilesIn(dir_->path());
    browseSource(path("rivers.shp"));
    browseTarget(path("out.shp"));
    const QString before = Describe(*form_);
    ConversionProgressDialog::setShowDelay(withDialog ? 0ms : std::chrono::hours(1));

    // The worker waits at its first report while the action is done.
    std::optional<ConversionGate> gate(std::in_place);
    click("Button4");
    QVERIFY(form_->isConverting());
    QTRY_VERIFY(gate->holding());
    if (withDialog)
        QTRY_VERIFY(progressDialog());
    else
        QVERIFY(!progressDialog());

    QSignalSpy finished(form_.get(), &TKorvelF::conversionFinished);
    bool dropAccepted = false;
    QProgressDialog* dialog = progressDialog();
    if (action == "cancel button")
        QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
    else if (action == "escape")
        QTest::keyClick(dialog, Qt::Key_Escape);
    else if (action == "close dialog")
        dialog->close();
    else if (action == "close window")
        CloseThroughWindowSystem(form_.get());
    else if (action == "type") {
        QTest::keyClicks(edit1(), "x");
        QTest::keyClicks(types2()->lineEdit(), "SHPT_ARC");
        QTest::mouseClick(control<QPushButton>("Button4"), Qt::LeftButton);
    } else if (action == "drop") {
        const auto data = UrlData({QUrl::fromLocalFile(path("other.shp"))});
        const DragOutcome outcome = DragAndDrop(form_.get(), *data, false);
        dropAccepted = outcome.entered || outcome.moved || outcome.dropped;
    } else {
        FileDialog::instance().setNextFileName(path("other.shp"));
        click(action.toLatin1().constData());
    }
    // Whatever the action, the window waits for the worker: it neither closes nor
    // ends the conversion under it.
    QVERIFY(gate->holding());
    QVERIFY(form_->isConverting());
    QVERIFY(form_->isVisible());
    gate.reset();
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.size(), 1);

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

void ProgressTest::windowRespondsWhileConverting() {
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 300);
    fixture::WriteAttributes(path("rivers"), 300);
    browseSource(path("rivers.shp"));
    browseTarget(path("out.shp"));

    // The worker waits at its first report until the window's own timer has fired
    // a few times; a conversion on the window's thread would keep the timer from
    // firing until it gave up waiting.
    ConversionGate gate;
    int ticks = 0;
    QStringList logWhileHeld;
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (!gate.holding() || ++ticks < 5)
            return;
        logWhileHeld = logLines();
        gate.release();
    });
    timer.start();
    QVERIFY(convert());
    timer.stop();

    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    // The worker's first line had reached the run log while the conversion ran.
    QCOMPARE(logWhileHeld, (QStringList{"開始", "処理中..300件"}));
    QCOMPARE(logLines(), (QStringList{"開始", "処理中..300件", "正常終了"}));
    QCOMPARE(fixture::ReadShapes(path("out"))->records.size(), std::size_t(300));
}

void ProgressTest::sessionEndStopsAndCloses() {
    // Idle, the window stays: the request may only save the session.
    form_->EndSession();
    QVERIFY(form_->isVisible());

    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 300);
    fixture::WriteAttributes(path("rivers"), 300);
    const QStringList sourceFiles = FilesIn(dir_->path());
    browseSource(path("rivers.shp"));
    browseTarget(path("out.shp"));
    ConversionProgressDialog::setShowDelay(0ms);
    ConversionGate gate;
    click("Button4");
    QTRY_VERIFY(gate.holding());
    QTRY_VERIFY(progressDialog());

    // The session manager's request returns only once the conversion has stopped
    // and cleaned up; the worker goes on from its report only after the request came.
    QTimer::singleShot(50, this, [&] { gate.release(); });
    form_->EndSession();

    QVERIFY(!form_->isConverting());
    QVERIFY(!form_->isVisible());
    QCOMPARE(FilesIn(dir_->path()), sourceFiles);
    QCOMPARE(logLines(), (QStringList{"開始", "処理中..300件", kCancelled}));
}

void ProgressTest::terminationSignalStopsAndQuits_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
#ifdef SIGHUP // not on Windows, where the test is skipped
    QTest::newRow("SIGHUP") << int(SIGHUP);
#endif
    QTest::newRow("SIGINT") << int(SIGINT);
}

// The window as a program of its own (this executable, see main below), told to end
// by a signal while it converts.
void ProgressTest::terminationSignalStopsAndQuits() {
#ifdef Q_OS_WIN
    QSKIP("Windows sends a window program no such signals");
#else
    QFETCH(int, signal);
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 300);
    fixture::WriteAttributes(path("rivers"), 300);
    const QStringList sourceFiles = FilesIn(dir_->path());

    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--signal-child"), path("rivers.shp"), path("out.shp")});
    child.start();
    QVERIFY(child.waitForStarted());
    // The child says when its conversion is held half way.
    QByteArray said;
    while (!said.contains("converting\n") && child.waitForReadyRead(10000))
        said += child.readAllStandardOutput();
    QVERIFY2(said.contains("converting\n"), said.constData());
    ::kill(static_cast<pid_t>(child.processId()), signal);
    QVERIFY(child.waitForFinished(20000));
    said += child.readAllStandardOutput();
    // Ended by itself, not by the signal, after the conversion stopped like 中止.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(said.contains(kCancelled.toUtf8()), said.constData());
    QCOMPARE(FilesIn(dir_->path()), sourceFiles);
#endif
}

// A look at a set waits on the window's thread while another run commits into it;
// a signal to end the program ends that wait at once, as it ends the program, instead
// of after it. In a child: the signal goes to the whole process.
void ProgressTest::terminationSignalEndsAWaitForAnotherRunsCommit() {
#ifdef Q_OS_WIN
    QSKIP("Windows sends a window program no such signals");
#else
    fixture::WriteShapes(path("out"), SHPT_POINT, 1);
    fixture::WriteAttributes(path("out"), 1);
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--wait-child"), path("out")});
    child.start();
    QVERIFY(child.waitForFinished(20000));
    const QByteArray said = child.readAll();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, said.constData());
#endif
}

namespace {

#ifndef Q_OS_WIN
// The child of terminationSignalEndsAWaitForAnotherRunsCommit: another run holds the
// set's lock for 300 ms beside a journal of its own; the window, told to end, looks
// at the set. Exit status 0 when the look gave up at once (a commit under way), 1 when
// it waited for the lock and judged the journal.
int WaitChild(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TKorvelF form;
    form.QuitOnTerminationSignals();
    const std::string set = argv[2];
    const korvel::WorkingNames names(set);
    korvel::test::WriteBytes(names.journalFile(), "not a journal Korvel wrote\n");
    bool busy = false;
    std::error_code error;
    auto other = korvel::os::FileLock::TryAcquire(names.lockFile(), std::nullopt, busy, error);
    if (!other)
        return 2;
    std::thread lettingGo([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.reset();
    });
    std::raise(SIGTERM);
    const auto refusal = korvel::RecoverSet(set);
    lettingGo.join();
    std::printf("%d\n", refusal ? int(refusal->why) : -1);
    return refusal && refusal->why == korvel::RecoveryRefusal::Why::CommitRunning ? 0 : 1;
}
#endif

// The child of terminationSignalStopsAndQuits: the window as Korvel's main() sets it
// up, converting `source` to `target`. Its worker waits at its first report until
// the window is asked to close; the run log goes to standard output at the end.
int SignalChild(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TKorvelF form;
    form.QuitOnTerminationSignals();
    form.show();
    form.OpenFromCommandLine(QString::fromLocal8Bit(argv[2]));
    form.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QString::fromLocal8Bit(argv[3]));
    ConversionGate gate;
    struct CloseWatch : QObject {
        ConversionGate* gate = nullptr;
        bool eventFilter(QObject*, QEvent* e) override {
            // Once the window has handled the request (and cancelled), not before.
            if (e->type() == QEvent::Close)
                QTimer::singleShot(0, [gate = gate] { gate->release(); });
            return false;
        }
    } watch;
    watch.gate = &gate;
    form.installEventFilter(&watch);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (gate.holding()) {
            poll.stop();
            std::fputs("converting\n", stdout);
            std::fflush(stdout);
        }
    });
    poll.start(10);
    form.findChild<QPushButton*>(QStringLiteral("Button4"))->click();
    const int status = app.exec();
    std::fputs(form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText().toUtf8().constData(), stdout);
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 4 && std::strcmp(argv[1], "--signal-child") == 0)
        return SignalChild(argc, argv);
#ifndef Q_OS_WIN
    if (argc == 3 && std::strcmp(argv[1], "--wait-child") == 0)
        return WaitChild(argc, argv);
#endif
    // What QTEST_MAIN does.
    QTest::Internal::callInitMain<ProgressTest>();
    QTEST_MAIN_SETUP()
    ProgressTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "ProgressTest.moc"
