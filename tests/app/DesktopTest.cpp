// The window as a desktop program: a file named on its command line, the folder it
// remembers from one run to the next, its icon and its version box.

#include "WindowTest.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QShortcut>

#include <shapefil.h>

#include "ShapeFixtures.h"
#include "ShapeTypes.h"
#include "dialogs/AboutBox.h"
#include "dialogs/FileDialog.h"
#include "dialogs/MessageBox.h"
#include "shell/Application.h"
#include "shell/CommandLine.h"

using namespace window_test;
using korvel::CommandLine;
using korvel::FileDialog;

// Exercises the window at start-up and across a restart, along with the argument parser, the icons
// and the version box. Qt Test runs a slot once for each row that its _data partner supplies. The
// two restart tests lead one window into some state, replace it through restart(), and check the
// new window against what the old one showed or was given. Both windows live in one process, so
// the tests must themselves reset or check whatever could outlast a form: the target type, the
// message box record, the working directory and the stored settings.
class DesktopTest : public WindowTest {
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void commandLineOpensAsBrowseDoes_data();
    void commandLineOpensAsBrowseDoes();
    void lastFolderSurvivesRestart_data();
    void lastFolderSurvivesRestart();
    void windowIcon();
    void versionBox_data();
    void versionBox();

private:
    // Plays the end of one run and the start of the next. TargetShapeType lies outside the form
    // and would keep its old value, so it goes back to 0, its value at start-up. A failing QVERIFY
    // here returns from this function only; the calling test goes on.
    void restart() {
        // Destroying the old form first matters: assigning the new one directly would construct it
        // while the old one still lived, so it could not see anything written on closing.
        form_.reset();
        korvel::TargetShapeType = 0;
        form_ = std::make_unique<TKorvelF>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
};

void DesktopTest::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("errorNames"); // what the message must mention

    using M = CommandLine::Mode;
    QTest::newRow("nothing") << QStringList{} << int(M::Window) << ""
                             << "";
    QTest::newRow("one file") << QStringList{"/data/rivers.shp"} << int(M::Open) << "/data/rivers.shp"
                              << "";
    // After "--" a leading dash no longer marks an option. The separator itself is dropped, so
    // file is "-odd.SHP".
    QTest::newRow("file named like an option") << QStringList{"--", "-odd.SHP"} << int(M::Open) << "-odd.SHP"
                                               << "";
    QTest::newRow("dash alone is a file") << QStringList{"-"} << int(M::Open) << "-"
                                          << "";
    // Several names, or a folder, open the batch box.
    QTest::newRow("two files") << QStringList{"a.shp", "b.shp"} << int(M::Batch) << ""
                               << "";
    QTest::newRow("a folder") << QStringList{"."} << int(M::Batch) << ""
                              << "";
    // --batch: the box, empty or with what is named (the desktop entry's 一括変換).
    QTest::newRow("batch, empty") << QStringList{"--batch"} << int(M::Batch) << ""
                                  << "";
    QTest::newRow("batch of one file") << QStringList{"--batch", "a.shp"} << int(M::Batch) << ""
                                       << "";
    QTest::newRow("batch and preview") << QStringList{"--batch", "--preview", "a.shp"} << int(M::Error) << ""
                                       << "--batch";
    // The preview alone: one file, given after the option or before it.
    QTest::newRow("preview") << QStringList{"--preview", "a.shp"} << int(M::Preview) << "a.shp"
                             << "";
    QTest::newRow("preview, file first") << QStringList{"a.shp", "--preview"} << int(M::Preview) << "a.shp"
                                         << "";
    QTest::newRow("preview without a file") << QStringList{"--preview"} << int(M::Error) << ""
                                            << "--preview";
    // --preview takes one or two names, and the first is the one put in file. With a third name,
    // as in the next row, it becomes an error.
    QTest::newRow("preview of a source and its target")
        << QStringList{"--preview", "a.shp", "b.shp"} << int(M::Preview) << "a.shp"
        << "";
    QTest::newRow("preview of three files")
        << QStringList{"--preview", "a.shp", "b.shp", "c.shp"} << int(M::Error) << ""
        << "--preview";
    QTest::newRow("preview of a folder") << QStringList{"--preview", "."} << int(M::Error) << ""
                                         << "--preview";
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "a.shp"} << int(M::Error) << ""
                                    << "--frobnicate";
    QTest::newRow("version with a file") << QStringList{"a.shp", "--version"} << int(M::Version) << ""
                                         << "";
    QTest::newRow("help over version") << QStringList{"--version", "-h"} << int(M::Help) << ""
                                       << "";
    // Help wins although it comes second, so an unknown option met earlier must not settle the
    // result before the remaining arguments are read.
    QTest::newRow("help over an unknown option") << QStringList{"--bogus", "--help"} << int(M::Help) << ""
                                                 << "";
}

void DesktopTest::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, mode);
    QFETCH(QString, file);
    QFETCH(QString, errorNames);
    const CommandLine line = korvel::ParseCommandLine(args);
    QCOMPARE(int(line.mode), mode);
    QCOMPARE(line.file, file);
    // An empty errorNames needs its own branch: contains() with an empty string is true for any
    // text, so an unexpected error would pass.
    if (errorNames.isEmpty())
        QVERIFY(line.error.isEmpty());
    else
        QVERIFY2(line.error.contains(errorNames), qPrintable(line.error));
}

void DesktopTest::commandLineOpensAsBrowseDoes_data() {
    QTest::addColumn<QString>("written"); // the set written, by base name; empty: none
    QTest::addColumn<QString>("named");   // the file named, in the letter case written
    QTest::addColumn<bool>("relative");   // named from the working directory

    QTest::newRow("shape file") << "rivers"
                                << "rivers.shp" << false;
    QTest::newRow("index file, upper case") << "ROADS"
                                            << "ROADS.SHX" << false;
    QTest::newRow("attribute file, mixed case") << "河川"
                                                << "河川.Dbf" << false;
    QTest::newRow("relative name") << "rivers"
                                   << "rivers.shp" << true;
    QTest::newRow("missing file") << ""
                                  << "gone.shp" << false;
    QTest::newRow("name the system cannot hold") << ""
                                                 << "bad\uFFFDname.shp" << false;
}

// Opens the same file by both routes, first by browsing and then, in a restarted window, by
// OpenFromCommandLine(). The browsed result serves as the expected one, so the rows need not spell
// out what the window shows.
void DesktopTest::commandLineOpensAsBrowseDoes() {
    QFETCH(QString, written);
    QFETCH(QString, named);
    QFETCH(bool, relative);
    if (!written.isEmpty()) {
        fixture::WriteShapes(path(written), SHPT_ARCZ, 2);
        fixture::WriteAttributes(path(written), 2);
        // Only the file with the named suffix is renamed. For "ROADS.SHX", lower ends in
        // "ROADS.shx" and that file becomes upper case while its companions stay as written; for
        // "rivers.shp" the two names are equal and nothing is renamed.
        const QString lower = path(written) + "." + QFileInfo(named).suffix().toLower();
        if (lower != path(named))
            QVERIFY(RenameFile(lower, path(named)));
    }

    // What 参照 makes of the file: the boxes, the lists, the run log, any message
    // (answered unseen).
    korvel::MessageBox::setNextAnswer(QMessageBox::Ok);
    browseSource(path(named));
    const QString browsed = Describe(*form_);
    // Kept by value, because the reset that follows clears the record before the second route
    // runs. It is empty if browsing showed no message.
    const auto browsedBox = korvel::MessageBox::lastShown();
    korvel::MessageBox::reset();
    korvel::MessageBox::setNextAnswer(QMessageBox::Ok);
    restart();

    // The working directory belongs to the whole process. It is put back before the comparisons
    // below, since a failing one returns at once and would leave later rows running in this row's
    // folder.
    const QString cwd = QDir::currentPath();
    if (relative)
        QVERIFY(QDir::setCurrent(dir_->path()));
    // The relative row passes just "rivers.shp", yet the form must end up described exactly as it
    // was after browsing to the full path.
    form_->OpenFromCommandLine(relative ? named : path(named));
    QDir::setCurrent(cwd);

    QCOMPARE(Describe(*form_), browsed);
    // A message on one route alone already fails here, so the text is compared only when both
    // routes showed one.
    QCOMPARE(korvel::MessageBox::lastShown().has_value(), browsedBox.has_value());
    if (browsedBox)
        QCOMPARE(korvel::MessageBox::lastShown()->text, browsedBox->text);
    korvel::MessageBox::reset();
    // Equal results would also come from two routes that both said nothing, so the missing file
    // has its last two log lines checked word for word.
    if (named == "gone.shp")
        QCOMPARE(logLines().mid(logLines().size() - 2),
                 (QStringList{"..cannot open " + path("gone"), "「" + path("gone.shp") + "」が見つかりません。"}));
}

void DesktopTest::lastFolderSurvivesRestart_data() {
    QTest::addColumn<QString>("chosenSource"); // in the open dialog; empty: nothing
    QTest::addColumn<QString>("chosenTarget"); // in the save dialog
    QTest::addColumn<QString>("removed");      // a folder removed before the restart
    QTest::addColumn<QString>("startsIn");     // both dialogs after it; empty: the working directory

    QTest::newRow("source chosen") << "a/rivers.shp"
                                   << ""
                                   << ""
                                   << "a";
    // Both dialogs share one remembered folder and the later choice wins: source in a, then target
    // in b, makes both start in b.
    QTest::newRow("target chosen last") << "a/rivers.shp"
                                        << "b/out.shp"
                                        << ""
                                        << "b";
    QTest::newRow("only a target chosen") << ""
                                          << "b/out.shp"
                                          << ""
                                          << "b";
    QTest::newRow("remembered folder gone") << "a/rivers.shp"
                                            << ""
                                            << "a"
                                            << "";
}

void DesktopTest::lastFolderSurvivesRestart() {
    QFETCH(QString, chosenSource);
    QFETCH(QString, chosenTarget);
    QFETCH(QString, removed);
    QFETCH(QString, startsIn);
    for (const char* folder : {"a", "b"})
        QVERIFY(QDir(dir_->path()).mkdir(folder));
    fixture::WriteShapes(path("a/rivers"), SHPT_ARCZ, 1);
    if (!chosenSource.isEmpty())
        browseSource(path(chosenSource));
    if (!chosenTarget.isEmpty())
        browseTarget(path(chosenTarget));
    // Removed after the choice but before the restart, so the folder existed when it was
    // remembered and is missing when the new window wants it.
    if (!removed.isEmpty())
        QVERIFY(QDir(path(removed)).removeRecursively());

    restart();
    // With the source box empty, the start folder seen below cannot have been taken from a name
    // left in it.
    QCOMPARE(edit1()->text(), QString());
    QStringList startedIn;
    for (const char* button : {"Button1", "Button2"}) {
        // An empty name stands for a cancelled dialog. Nothing is chosen through Button1, so
        // Button2 still shows the folder remembered from before the restart.
        FileDialog::instance().setNextFileName(QString()); // cancelled
        click(button);
        startedIn << FileDialog::instance().lastStartDirectory();
    }
    // An empty startsIn must stay empty; filePath() would turn it into a path in the fixture
    // folder. The same value is expected twice, once per button.
    const QString expected = startsIn.isEmpty() ? QString() : dir_->filePath(startsIn);
    QCOMPARE(startedIn, (QStringList{expected, expected}));

#ifdef _WIN32
    // Kept in the user's registry, under the tests' own organisation: never the
    // user's own settings.
    const QSettings registry("HKEY_CURRENT_USER\\Software\\" + kTestSettingsOrganization + "\\korvel",
                             QSettings::NativeFormat);
    // The restart happens within one process, so a folder merely held in memory could satisfy the
    // dialog checks. Finding the key in the registry shows that it was stored.
    QVERIFY(registry.contains("Dialogs/LastFolder"));
#else
    // Kept on disk in the test's own settings folder, where the user's would be
    // ~/.config/Korvel/korvel.conf.
    QFile file(settingsDir_->filePath(kTestSettingsOrganization + "/korvel.conf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // QSettings writes the group as a section heading in this format, so the search is for the
    // bare key. It must be there even in the row whose folder was removed.
    QVERIFY(file.readAll().contains("LastFolder"));
#endif
}

void DesktopTest::windowIcon() {
    for (const QIcon& icon : {form_->windowIcon(), QApplication::windowIcon()}) {
        const QList<QSize> sizes = icon.availableSizes();
        for (int size : {16, 32, 48, 256})
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
        // A size can be listed without its picture being usable, so one is actually drawn.
        QVERIFY(!icon.pixmap(32, 32).toImage().isNull());
    }
}

void DesktopTest::versionBox_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("F1") << "F1";
    QTest::newRow("context menu of a caption") << "menu";
}

void DesktopTest::versionBox() {
    QFETCH(QString, how);
    const QString layoutBefore = Describe(*form_);
    QString title, text;
    bool hasIcon = false;
    // Set up before anything opens the box, because a modal box holds up the code that shows it.
    // Title, text and icon are copied out inside the handler, while the box certainly exists;
    // accept() then lets the test continue.
    AnswerNextModal<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        hasIcon = !box->iconPixmap().isNull();
        box->accept();
    });
    QStringList menuItems;
    bool menuShown = false;
    if (how == "F1") {
        // Shortcuts work only in the active window, so the key must wait for activation. It is
        // sent to the source box to show that F1 works while typing there.
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QTest::keyClick(edit1(), Qt::Key_F1);
    } else {
        // Must precede the event: the menu is handled within sendEvent(), and menuShown is checked
        // as soon as that returns. Index 0 picks the first entry, the version box.
        clickMenuItemWhenShown(0, menuItems, menuShown);
        QLabel* caption = control<QLabel>("Label1");
        QContextMenuEvent event(QContextMenuEvent::Mouse, caption->rect().center(),
                                caption->mapToGlobal(caption->rect().center()));
        QApplication::sendEvent(caption, &event);
        QVERIFY(menuShown);
        QCOMPARE(menuItems, (QStringList{"バージョン情報(&A)", "一括変換…(&B)", "プレビュー…(&P)",
                                         "変換前と変換後のプレビュー…(&R)"}));
    }
    // The box may appear only after the key or menu call has returned, so this waits for the
    // handler to fill in title. The checks after it rely on that.
    QTRY_COMPARE(title, QStringLiteral("バージョン情報"));
    QVERIFY2(text.contains(QStringLiteral("バージョン " KORVEL_PROJECT_VERSION)), qPrintable(text));
    QVERIFY2(text.contains("MIT"), qPrintable(text));
    // The box is where the window's keys are told: each of them is in it.
    for (const QShortcut* shortcut : form_->findChildren<QShortcut*>()) {
        if (shortcut->key() == QKeySequence(QKeySequence::HelpContents))
            continue; // the key that showed it
        // PortableText gives the same key names on each platform and in each language. A shortcut
        // on Ctrl+B, for example, is looked for as "（Ctrl+B）"; the full-width brackets keep a
        // short key name from matching inside other words.
        const QString key = shortcut->key().toString(QKeySequence::PortableText);
        QVERIFY2(text.contains(QStringLiteral("（") + key + QStringLiteral("）")), qPrintable(key + "\n" + text));
    }
    QVERIFY(hasIcon);
    QCOMPARE(Describe(*form_), layoutBefore);
}

QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
