// The browse buttons: the open and save dialogs, the source's inspection, cancelling.

#include "WindowTest.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>

#include <shapefil.h>

#include "ShapeFixtures.h"
#include "ShapeTypes.h"
#include "dialogs/FileDialog.h"
#include "dialogs/MessageBox.h"

using namespace window_test;
using korvel::FileDialog;

namespace {

// The texts of a dialog's buttons, as shown (with their "&" for the shortcut).
QStringList ButtonTexts(const QWidget* dialog) {
    QStringList texts;
    if (const auto* box = dialog->findChild<QDialogButtonBox*>())
        for (const QAbstractButton* b : box->buttons())
            texts << b->text();
    // The order of a button box follows the platform's layout, so the texts are sorted to let one
    // expected list fit everywhere: "キャンセル" comes before "開く(&O)" by character code. A dialog
    // without a button box gives an empty list.
    texts.sort();
    return texts;
}

// The family a widget is drawn in, after substitution.
QString DrawnIn(const QWidget* w) { return QFontInfo(w->font()).family(); }

} // namespace

// The tests answer dialogs in two ways. A name queued with FileDialog's setNextFileName stands in
// for the user's choice, which suits tests of what the window does with a name. The tests named
// "real" let the QFileDialog open and drive its widgets through AnswerNextModal, to check filters,
// texts, fonts and questions. Either answer is set up before the button is clicked.
class BrowseTest : public WindowTest {
    Q_OBJECT

private slots:
    void cancelLeavesEverything_data();
    void cancelLeavesEverything();
    void browseInspectsSource_data();
    void browseInspectsSource();
    void browseTarget();
    void unopenableSource_data();
    void unopenableSource();
    void realOpenDialog();
    void realSaveDialog();
    void realDialogsAskInJapanese_data();
    void realDialogsAskInJapanese();
    void dialogsStartWhereTheNamesAre_data();
    void dialogsStartWhereTheNamesAre();
    void realDialogsStartWhereTheNamesAre();
    void namesWithSlashes();

private:
    using WindowTest::browseTarget;
    using WindowTest::typeInto;

    // Types into a name box as a user does: select everything, delete it and type,
    // through the input method (the fixture folder's name is Japanese).
    void typeInto(QLineEdit* box, const QString& text) {
        // Delete is pressed as a step of its own, so that an empty text works too: the box ends up
        // empty although nothing is committed afterwards.
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QApplication::sendEvent(box, &typed);
    }
};

void BrowseTest::cancelLeavesEverything_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("source browse") << "Button1";
    QTest::newRow("target browse") << "Button2";
}

// Names, types and log are first moved away from their starting values, so a cancelled dialog that
// reset or cleared one of them would change the description of the window.
void BrowseTest::cancelLeavesEverything() {
    QFETCH(QString, button);
    fixture::WriteShapes(path("roads"), SHPT_POLYGONZ, 1);
    browseSource(path("roads.shp"));
    browseTarget(path("out.shp"));
    typeInto(types2(), "SHPT_ARCM");
    memo()->appendPlainText("typed by hand");
    const QString before = Describe(*form_);
    // Guards the comparison below: a description that left out the inspected type would compare
    // equal whatever happened to it.
    QVERIFY(before.contains("SHPT_POLYGONZ"));

    // A null name means cancel. It has to be queued before the click, because the dialog is asked
    // for its answer during the click.
    FileDialog::instance().setNextFileName(QString()); // the user cancels
    click(button.toLatin1().constData());

    QCOMPARE(Describe(*form_), before);
}

// Each row names a file to create and browse to, and what the window should show afterwards.
// targetCode is the shapelib code of the target type selected first: 3 is SHPT_ARC, 8
// SHPT_MULTIPOINT, 1 SHPT_POINT. The polygon rows therefore expect 3 and not 5 (SHPT_POLYGON),
// since an arc type leads their list.
void BrowseTest::browseInspectsSource_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expectedBase");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QStringList>("targetNames");
    QTest::addColumn<int>("targetCode");
    // A set of points beside it, named as the chosen name cut at another dot.
    QTest::addColumn<QString>("decoy");

    const QStringList points{"SHPT_POINT", "SHPT_POINTZ", "SHPT_POINTM"};
    QTest::newRow("arc with Z") << "rivers.shp" << int(SHPT_ARCZ) << "rivers"
                                << "SHPT_ARCZ" << kArcTypes << 3 << "";
    QTest::newRow("Japanese name") << "河川.shp" << int(SHPT_POLYGONZ) << "河川"
                                   << "SHPT_POLYGONZ" << kArcAndPolygonTypes << 3 << "";
    QTest::newRow("dotted folder, upper case")
        << "data.v2/WELLS.SHP" << int(SHPT_MULTIPOINTZ) << "data.v2/WELLS"
        << "SHPT_MULTIPOINTZ" << QStringList{"SHPT_MULTIPOINT", "SHPT_MULTIPOINTZ", "SHPT_MULTIPOINTM"} << 8 << "";
    QTest::newRow("measured points") << "wells.shp" << int(SHPT_POINTM) << "wells"
                                     << "SHPT_POINTM" << points << 1 << "";
    // Just the final ".shp" may go, giving "roads.v2". Cutting at the first dot would give
    // "roads", where the decoy waits: the source type would then read SHPT_POINT instead of
    // SHPT_ARCZ, so opening the wrong set can't pass unnoticed.
    QTest::newRow("dotted name") << "roads.v2.shp" << int(SHPT_ARCZ) << "roads.v2"
                                 << "SHPT_ARCZ" << kArcTypes << 3 << "roads";
    QTest::newRow("dotted name, upper case") << "a.b.c.SHP" << int(SHPT_POLYGONZ) << "a.b.c"
                                             << "SHPT_POLYGONZ" << kArcAndPolygonTypes << 3 << "a.b";
    QTest::newRow("dotted Japanese name") << "道路.2024.shp" << int(SHPT_ARCZ) << "道路.2024"
                                          << "SHPT_ARCZ" << kArcTypes << 3 << "道路";
    // The base name itself ends in a dot: "x..shp" less four characters is "x.", and that dot must
    // survive.
    QTest::newRow("two dots") << "x..shp" << int(SHPT_ARCZ) << "x."
                              << "SHPT_ARCZ" << kArcTypes << 3 << "x";
    QTest::newRow("hidden") << ".hidden.shp" << int(SHPT_ARCZ) << ".hidden"
                            << "SHPT_ARCZ" << kArcTypes << 3 << "";
    // Cut once more by the inspection, "x.shp" would name the set "x".
    QTest::newRow("set extension twice") << "x.shp.shp" << int(SHPT_ARCZ) << "x.shp.shp"
                                         << "SHPT_ARCZ" << kArcTypes << 3 << "x";
}

void BrowseTest::browseInspectsSource() {
    QFETCH(QString, file);
    QFETCH(int, type);
    QFETCH(QString, expectedBase);
    QFETCH(QString, sourceName);
    QFETCH(QStringList, targetNames);
    QFETCH(int, targetCode);
    QFETCH(QString, decoy);

    // Creates the subfolder for "data.v2/WELLS.SHP". For a plain name the folder is the fixture's
    // own, and mkpath also succeeds when the folder exists.
    QVERIFY(QDir(dir_->path()).mkpath(QFileInfo(path(file)).path()));
    // Both ".shp" and ".SHP" are four characters, so "data.v2/WELLS.SHP" becomes "data.v2/WELLS".
    // This is the name of the files on disk; the name expected in the box is a separate column
    // because the two differ for "x.shp.shp".
    const QString base = path(file).chopped(4);
    fixture::WriteShapes(base, type, 2);
    if (!decoy.isEmpty())
        fixture::WriteShapes(path(decoy), SHPT_POINT, 1);
    // The fixture writes lower-case extensions, so the upper-case sets are made by renaming. The
    // index is renamed along with the shapes to keep the pair in the same case.
    if (file.endsWith(".SHP")) {
        QVERIFY(RenameFile(base + ".shp", base + ".SHP"));
        QVERIFY(RenameFile(base + ".shx", base + ".SHX"));
    }
    QVERIFY(QFileInfo::exists(path(file)));

    browseSource(path(file));

    // For "x.shp.shp" the box keeps the whole name. Shortened to "x.shp", it would be taken for a
    // name with its extension and lead to the decoy "x".
    QCOMPARE(edit1()->text(), path(expectedBase));
    QCOMPARE(Items(types1()), QStringList{sourceName});
    QCOMPARE(types1()->currentText(), sourceName);
    QCOMPARE(Items(types2()), targetNames);
    QCOMPARE(types2()->currentText(), targetNames.first());
    // The global code must agree with the entry shown in the target list, so it is checked
    // together with the list's text.
    QCOMPARE(korvel::TargetShapeType, targetCode);
    // A successful inspection adds nothing to the log, which still holds just its opening line,
    // and it does not propose a target name either.
    QCOMPARE(memo()->toPlainText(), QStringLiteral("開始"));
    QCOMPARE(edit2()->text(), QString());
}

void BrowseTest::browseTarget() {
    // The target is only named: neither inspected nor looked at.
    browseTarget(path("rivers2d.shp"));
    QCOMPARE(edit2()->text(), path("rivers2d"));
    // A name without ".shp" is taken as it is. Likewise "out.v2" further down keeps its ".v2",
    // because other endings belong to the name.
    browseTarget(path("plain"));
    QCOMPARE(edit2()->text(), path("plain"));
    browseTarget(path("out.v2.shp"));
    QCOMPARE(edit2()->text(), path("out.v2"));
    browseTarget(path("out.v2"));
    QCOMPARE(edit2()->text(), path("out.v2"));
    // Here the ending stays. Without it the name would be "x.shp", whose own ending would be cut
    // when the name is used again, as with the source "x.shp.shp".
    browseTarget(path("x.shp.SHP"));
    QCOMPARE(edit2()->text(), path("x.shp.SHP"));
    // No target file exists in this test, and the type list still has its initial entries, which
    // shows that choosing a target starts no inspection.
    QCOMPARE(Items(types1()), kInitialTypes);
    QCOMPARE(memo()->toPlainText(), QStringLiteral("開始"));
}

void BrowseTest::unopenableSource_data() {
    QTest::addColumn<QByteArray>("content"); // empty: no such file
    QTest::addColumn<bool>("folderTable");   // a folder named broken.dbf beside it
    QTest::addColumn<QString>("reason");     // the line after "..cannot open"; "{dir}" the folder
    QTest::newRow("missing file") << QByteArray() << false << "「{dir}/broken.shp」が見つかりません。";
    QTest::newRow("not a shape file") << QByteArray("just some text, not a shape header\n") << false << "";
    QTest::newRow("a folder as its table") << QByteArray("just some text, not a shape header\n") << true
                                           << "「{dir}/broken.dbf」はファイルではなくフォルダです。";
}

// A good source is opened first, so that the lists hold something a failed inspection could
// disturb. After the failure the name box shows the new name, while the source type, the target
// types and the target code are still those of "rivers".
void BrowseTest::unopenableSource() {
    QFETCH(QByteArray, content);
    QFETCH(bool, folderTable);
    QFETCH(QString, reason);
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 1);
    browseSource(path("rivers.shp"));
    if (!content.isEmpty()) {
        // The index gets the same text as the shapes, so neither file is missing and the failure
        // comes from the content. The empty content of the "missing file" row writes neither.
        fixture::WriteBytes(path("broken.shp"), content);
        fixture::WriteBytes(path("broken.shx"), content);
    }
    if (folderTable)
        QVERIFY(QDir(dir_->path()).mkdir("broken.dbf"));
    const QStringList typesBefore = Items(types2());

    browseSource(path("broken.shp"));

    QCOMPARE(edit1()->text(), path("broken"));
    QStringList expected{"開始", "..cannot open " + path("broken")};
    // An empty reason means that no line follows "..cannot open". The template is written with
    // "/", so it is turned into the system's separators after the folder is filled in, as the log
    // shows paths that way.
    if (!reason.isEmpty())
        expected << QDir::toNativeSeparators(QString(reason).replace("{dir}", dir_->path()));
    QCOMPARE(logLines(), expected);
    QCOMPARE(Items(types1()), QStringList{"SHPT_ARCZ"});
    QCOMPARE(Items(types2()), typesBefore);
    QCOMPARE(korvel::TargetShapeType, 3);
}

void BrowseTest::realOpenDialog() {
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 1);
    fixture::WriteShapes(path("ROADS"), SHPT_ARC, 1);
    // The upper-case extension checks that the "*.shp" filter also lists "ROADS.SHP".
    QVERIFY(RenameFile(path("ROADS.shp"), path("ROADS.SHP")));
    fixture::WriteBytes(path("notes.txt"), "x");

    // The answers are gathered here and compared after the click. A failing QCOMPARE inside the
    // lambda would merely return from the lambda, leaving the dialog open and the test running on.
    QStringList filters, shapeFiles, allFiles, buttons;
    QString nameLabel, drawnIn;
    AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo"))
            filters = Items(types);
        buttons = ButtonTexts(dialog);
        if (auto* label = dialog->findChild<QLabel*>("fileNameLabel"))
            nameLabel = label->text();
        drawnIn = DrawnIn(dialog);
        // Into the fixture's folder as a user goes there: its path and Return.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        name->setText(dir_->path());
        QTest::keyClick(name, Qt::Key_Return);
        shapeFiles = ListedFiles(dialog, {"ROADS.SHP", "rivers.shp"});
        // value(1) is the filter for all files. If there were no second filter it would give an
        // empty string rather than read past the end of the list.
        dialog->selectNameFilter(dialog->nameFilters().value(1));
        allFiles = ListedFiles(dialog, {"notes.txt"});
        // The bare name is resolved in the folder entered above, so this second Return accepts the
        // file and closes the dialog, which lets the click on "Button1" return.
        name->setText("rivers.shp");
        QTest::keyClick(name, Qt::Key_Return);
    });
    click("Button1");

    QCOMPARE(filters, (QStringList{"Shape files (*.shp)", "Alls files (*.*)"}));
    // Qt's own texts in Japanese, in the window's font.
    QCOMPARE(buttons, (QStringList{"キャンセル", "開く(&O)"}));
    QCOMPARE(nameLabel, QStringLiteral("ファイル名(&N):"));
    QCOMPARE(drawnIn, DrawnIn(form_.get()));
    QCOMPARE(shapeFiles, (QStringList{"ROADS.SHP", "rivers.shp"}));
    // "rivers.shx" was hidden by the first filter, so its presence proves that the filter changed.
    // The list is not compared as a whole, since the fixture writes other files beside these.
    QVERIFY(allFiles.contains("notes.txt") && allFiles.contains("rivers.shx"));
    QCOMPARE(edit1()->text(), path("rivers"));
    QCOMPARE(types1()->currentText(), QStringLiteral("SHPT_ARCZ"));
}

void BrowseTest::realSaveDialog() {
    QStringList filters, buttons;
    QString caption, drawnIn;
    AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo"))
            filters = Items(types);
        buttons = ButtonTexts(dialog);
        caption = dialog->windowTitle();
        drawnIn = DrawnIn(dialog);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        // The full path spares a step through the folders. No such file exists, so Return closes
        // the dialog without the question about replacing, which has a test of its own.
        name->setText(path("rivers2d.shp"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    click("Button2");

    QCOMPARE(filters, (QStringList{"Shape files (*.shp)", "Alls files (*.*)"}));
    QCOMPARE(buttons, (QStringList{"キャンセル", "保存(&S)"}));
    QCOMPARE(caption, QStringLiteral("名前を付けて保存"));
    QCOMPARE(drawnIn, DrawnIn(form_.get()));
    QCOMPARE(edit2()->text(), path("rivers2d"));
}

void BrowseTest::realDialogsAskInJapanese_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed"); // into the dialog's name box
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("answers"); // the box's buttons
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("expectedEdit1");
    QTest::addColumn<QString>("expectedEdit2");

    const QStringList yesNo{"いいえ(&N)", "はい(&Y)"};
    // The question gives the bare file name although the full path is typed into the name box.
    const QString replace = QStringLiteral("rivers.shp は既に存在します。\n置き換えますか?");
    QTest::newRow("save over an existing file: replace")
        << "Button2"
        << "rivers.shp" << replace << yesNo << int(QMessageBox::Yes) << ""
        << "rivers";
    // Refusing to replace must leave the target box empty, as if nothing had been chosen.
    QTest::newRow("save over an existing file: keep it")
        << "Button2"
        << "rivers.shp" << replace << yesNo << int(QMessageBox::No) << ""
        << "";
    QTest::newRow("open a missing file")
        << "Button1"
        << "missing.shp"
        << QStringLiteral(
               "missing.shp\nファイルが見つかりません。\n正しいファイル名が入力されているかを確認してください。")
        << QStringList{"OK"} << int(QMessageBox::Ok) << ""
        << "";
}

void BrowseTest::realDialogsAskInJapanese() {
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QString, question);
    QFETCH(QStringList, answers);
    QFETCH(int, answer);
    QFETCH(QString, expectedEdit1);
    QFETCH(QString, expectedEdit2);
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 1);

    QString asked, drawnIn;
    QStringList buttons;
    bool dialogStayed = false;
    AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        // The answer to the inner box is arranged before Return is pressed, because Return opens
        // that box and does not come back until it is closed. Arranged later, nothing would be
        // there to click its button.
        AnswerNextModal<QMessageBox>([&](QMessageBox* box) {
            asked = box->text();
            buttons = ButtonTexts(box);
            drawnIn = DrawnIn(box);
            QTest::mouseClick(box->button(QMessageBox::StandardButton(answer)), Qt::LeftButton);
        });
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        name->setText(path(typed));
        QTest::keyClick(name, Qt::Key_Return);
        // Replacing ends the dialog; any other answer leaves it up, to be cancelled.
        dialogStayed = dialog->isVisible();
        // Without this the dialog would stay open after No or OK, and the click on the browse
        // button would not return.
        if (dialogStayed)
            dialog->reject();
    });
    click(button.toLatin1().constData());

    QCOMPARE(asked, question);
    QCOMPARE(buttons, answers);
    QCOMPARE(drawnIn, DrawnIn(form_.get()));
    // Yes ends the dialog, so dialogStayed is false. No, and OK for the missing file, send the
    // user back to it, so it is true.
    QCOMPARE(dialogStayed, answer != QMessageBox::Yes);
    // An empty column stands for an empty box, so it is compared as such and not joined to the
    // fixture's folder.
    QCOMPARE(edit1()->text(), expectedEdit1.isEmpty() ? QString() : path(expectedEdit1));
    QCOMPARE(edit2()->text(), expectedEdit2.isEmpty() ? QString() : path(expectedEdit2));
    QCOMPARE(memo()->toPlainText(), QStringLiteral("開始"));
}

// The rows together give an order of preference. A dialog starts in the folder of its own box's
// name, and the save dialog falls back on the source's folder while no target is named. When the
// boxes give no usable folder, the folder last used serves, and before any choice the start is
// left empty.
void BrowseTest::dialogsStartWhereTheNamesAre_data() {
    QTest::addColumn<QString>("chosenSource"); // in the open dialog; empty: nothing
    QTest::addColumn<QString>("chosenTarget"); // in the save dialog
    QTest::addColumn<QString>("typedSource");  // then typed over the name box; "-": not
    QTest::addColumn<QString>("typedTarget");
    QTest::addColumn<QString>("openStartsIn"); // empty: the working directory
    QTest::addColumn<QString>("saveStartsIn");

    QTest::newRow("nothing named yet") << ""
                                       << ""
                                       << "-"
                                       << "-"
                                       << ""
                                       << "";
    QTest::newRow("source chosen") << "a/rivers.shp"
                                   << ""
                                   << "-"
                                   << "-"
                                   << "{dir}/a"
                                   << "{dir}/a";
    QTest::newRow("target in another folder") << "a/rivers.shp"
                                              << "b/out.shp"
                                              << "-"
                                              << "-"
                                              << "{dir}/a"
                                              << "{dir}/b";
    QTest::newRow("source typed") << ""
                                  << ""
                                  << "{dir}/c/lakes"
                                  << "-"
                                  << "{dir}/c"
                                  << "{dir}/c";
    QTest::newRow("target typed") << "a/rivers.shp"
                                  << ""
                                  << "-"
                                  << "{dir}/c/out"
                                  << "{dir}/a"
                                  << "{dir}/c";
    QTest::newRow("source box emptied: the folder last used") << "a/rivers.shp"
                                                              << "b/out.shp"
                                                              << ""
                                                              << "-"
                                                              << "{dir}/b"
                                                              << "{dir}/b";
    // The source is chosen in "a"'s neighbour "b" and the target afterwards in "a". Both dialogs
    // then start in "a", so the last choice counts whichever dialog it was made in.
    QTest::newRow("both boxes emptied") << "b/out.shp"
                                        << "a/rivers.shp"
                                        << ""
                                        << ""
                                        << "{dir}/a"
                                        << "{dir}/a";
    // "gone" is not created, so the typed names give no usable folder and both dialogs go back to
    // "a", where the source was chosen.
    QTest::newRow("typed folders missing") << "a/rivers.shp"
                                           << ""
                                           << "{dir}/gone/x"
                                           << "{dir}/gone/y"
                                           << "{dir}/a"
                                           << "{dir}/a";
    // A name without a folder belongs to the working directory, and that path is expected in full,
    // unlike the empty start of the first row.
    QTest::newRow("relative name") << ""
                                   << ""
                                   << "rivers"
                                   << "-"
                                   << "{cwd}"
                                   << "{cwd}";
}

void BrowseTest::dialogsStartWhereTheNamesAre() {
    QFETCH(QString, chosenSource);
    QFETCH(QString, chosenTarget);
    QFETCH(QString, typedSource);
    QFETCH(QString, typedTarget);
    QFETCH(QString, openStartsIn);
    QFETCH(QString, saveStartsIn);
    // "c" is reached just by typing, so it has to exist already: a typed folder that is missing is
    // passed over.
    for (const char* folder : {"a", "b", "c"})
        QVERIFY(QDir(dir_->path()).mkdir(folder));
    fixture::WriteShapes(path("a/rivers"), SHPT_ARCZ, 1);
    // The text is taken by value because replace() changes it in place. An empty text stays empty,
    // so the rows that expect no start folder pass through unchanged.
    auto expand = [this](QString text) {
        return text.replace("{dir}", dir_->path()).replace("{cwd}", QDir::currentPath());
    };
    // The source is chosen before the target, and the rows about the folder last used depend on
    // this order. Typing comes last, over whatever the choices put into the boxes.
    if (!chosenSource.isEmpty())
        browseSource(path(chosenSource));
    if (!chosenTarget.isEmpty())
        browseTarget(path(chosenTarget));
    // "-" leaves the box as the choice filled it, while an empty text clears it; the two lead to
    // different start folders.
    if (typedSource != "-")
        typeInto(edit1(), expand(typedSource));
    if (typedTarget != "-")
        typeInto(edit2(), expand(typedTarget));
    const QString before = Describe(*form_);

    FileDialog::instance().setNextFileName(QString()); // cancelled
    click("Button1");
    // Read before the second click, which records a start folder of its own. The cancelling answer
    // is queued again for that click too.
    const QString openStartedIn = FileDialog::instance().lastStartDirectory();
    FileDialog::instance().setNextFileName(QString());
    click("Button2");
    const QString saveStartedIn = FileDialog::instance().lastStartDirectory();

    QCOMPARE(openStartedIn, expand(openStartsIn));
    QCOMPARE(saveStartedIn, expand(saveStartsIn));
    QCOMPARE(Describe(*form_), before);
}

// Checks with the dialogs themselves that the start folder reaches them, where the test above
// looks at the folder recorded by FileDialog.
void BrowseTest::realDialogsStartWhereTheNamesAre() {
    for (const char* folder : {"a", "b"})
        QVERIFY(QDir(dir_->path()).mkdir(folder));
    fixture::WriteShapes(path("a/rivers"), SHPT_ARCZ, 1);
    browseSource(path("a/rivers.shp"));
    browseTarget(path("b/out.shp"));

    QStringList shown;
    for (const char* button : {"Button1", "Button2"}) {
        AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
            shown << dialog->directory().absolutePath();
            dialog->reject();
        });
        click(button);
    }
    // filePath() is used rather than path() because QDir gives its absolute path with "/" on every
    // system.
    QCOMPARE(shown, (QStringList{dir_->filePath("a"), dir_->filePath("b")}));
}

void BrowseTest::namesWithSlashes() {
    // Qt's dialogs and drops give names with "/", and users may type them so. The
    // name boxes, the run log and the message boxes show them as the system writes
    // them (path(): with backslashes on Windows), and the files are found all the same.
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 3);
    fixture::WriteAttributes(path("rivers"), 3);
    browseSource(dir_->filePath("rivers.shp"));
    QCOMPARE(edit1()->text(), path("rivers"));
    browseTarget(dir_->filePath("out.shp"));
    QCOMPARE(edit2()->text(), path("out"));

    // The missing source comes first, then the good one, so the second run also shows that a
    // failed conversion does not block the next.
    typeInto(edit1(), dir_->filePath("gone"));
    QVERIFY(convert());
    // mid(1) skips the opening line "開始", leaving the two lines of the failed run, both with the
    // system's separators.
    QCOMPARE(logLines().mid(1),
             (QStringList{"..cannot open " + path("gone"), "「" + path("gone.shp") + "」が見つかりません。"}));

    typeInto(edit1(), dir_->filePath("rivers"));
    QVERIFY(convert());
    QCOMPARE(logLines().last(), QStringLiteral("正常終了"));
    // Reading the output back proves that the names shown in the boxes also led to the right
    // files: the three shapes written above must all be there.
    QCOMPARE(fixture::ReadShapes(path("out"))->records.size(), std::size_t(3));

    typeInto(edit2(), dir_->filePath("gone/out"));
    QVERIFY(convert());
    // The log has grown over several runs, so just its last two lines are taken. value() gives an
    // empty string for a line that is absent, which fails the comparison instead of stopping the
    // program.
    const QStringList created = logLines().mid(logLines().size() - 2);
    QCOMPARE(created.value(0), "..cannot create " + path("gone/out"));
    QCOMPARE(created.value(1), "出力フォルダ「" + path("gone") + "」がありません。");
}

QTEST_MAIN(BrowseTest)
#include "BrowseTest.moc"
