// The convert button: the checks before converting, conversions by clicks, the error box.

#include "WindowTest.h"

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>

#include <shapefil.h>

#include <algorithm>
#include <optional>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include "ShapeFixtures.h"
#include "ShapeTypes.h"
#include "dialogs/MessageBox.h"

using namespace window_test;
using korvel::MessageBox;

namespace {

// The ink of one line of text in a picture: its leftmost and rightmost dark pixel.
struct InkLine {
    // Pixel columns, both inclusive.
    int left = 0, right = 0;
    // Both ends count, hence the added one: ink from column 10 to column 12 is 3 pixels wide.
    int width() const { return right - left + 1; }
};

// The lines of dark text on a light ground, top to bottom.
QList<InkLine> InkLines(const QImage& image) {
    // Works row by row: neighbouring rows with ink are merged into one line, and a row without ink
    // closes it. Two lines of text are therefore told apart only if at least one blank row lies
    // between them.
    QList<InkLine> lines;
    std::optional<InkLine> current;
    for (int y = 0; y < image.height(); ++y) {
        // Starting values that no pixel can have: the first dark pixel replaces both, and a row
        // without ink keeps right at -1, which is what the check below looks for.
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x) {
            // Only pixels darker than mid-grey count as ink, so the pale edges of smoothed glyphs
            // do not widen a line.
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (right >= 0) {
            // The line starts with the extent of its first inked row, so widening it by the same
            // row right after changes nothing; later rows can only widen it.
            if (!current)
                current = InkLine{left, right};
            current->left = std::min(current->left, left);
            current->right = std::max(current->right, right);
        } else if (current) {
            lines << *current;
            current.reset();
        }
    }
    // Ink that reaches the last row has no blank row after it, so the open line is added here or
    // it would be lost.
    if (current)
        lines << *current;
    return lines;
}

} // namespace

class ConvertTest : public WindowTest {
    Q_OBJECT

private slots:
    // Qt Test finds the data function by name, the test's name plus "_data", and runs the test
    // once for each row it adds. Both must stay private slots and be renamed together, and the
    // column names must match the QFETCH names and types.
    void sameTypeRefusesToConvert_data();
    void sameTypeRefusesToConvert();
    void convertsArczByClicks();
    void pickedTargetIsWritten_data();
    void pickedTargetIsWritten();
    void targetNotInListRefused_data();
    void targetNotInListRefused();
    void typedSourceIsSaidToBeUnread_data();
    void typedSourceIsSaidToBeUnread();
    void messagesNameTheCause_data();
    void messagesNameTheCause();
    void errorBoxNamesTheFile_data();
    void errorBoxNamesTheFile();
    void writeFailsOnTheWorker_data();
    void writeFailsOnTheWorker();
    void realMessageBoxes_data();
    void realMessageBoxes();
    void longMessageLeavesNoLoneCharacter();
    void earlierTargetIsReplacedOnlyWhenConfirmed_data();
    void earlierTargetIsReplacedOnlyWhenConfirmed();
    void saveDialogConfirmationCountsOnce();
};

void ConvertTest::sameTypeRefusesToConvert_data() {
    QTest::addColumn<int>("sourceType"); // -1: nothing inspected
    QTest::addColumn<QString>("typedSourceType");
    QTest::addColumn<QString>("shownType");

    // No file is read for this row, so both lists are expected to show the type they start with.
    QTest::newRow("right after start-up") << -1 << ""
                                          << "SHPT_POINT";
    QTest::newRow("null source") << int(SHPT_NULL) << ""
                                 << "SHPT_NULL";
    // The file holds SHPT_ARCZ, yet the conversion must be refused: what counts is the text in the
    // two lists, here SHPT_ARC in both, not the type of the file.
    QTest::newRow("source type typed over") << int(SHPT_ARCZ) << "SHPT_ARC"
                                            << "SHPT_ARC";
}

void ConvertTest::sameTypeRefusesToConvert() {
    QFETCH(int, sourceType);
    QFETCH(QString, typedSourceType);
    QFETCH(QString, shownType);

    // SHPT_NULL is 0 in shapelib, so the comparison has to let 0 through; only the -1 row skips
    // the source.
    if (sourceType >= 0) {
        fixture::WriteShapes(path("source"), sourceType, 2);
        fixture::WriteAttributes(path("source"), 2);
        browseSource(path("source.shp"));
        edit2()->setText(path("target"));
    }
    if (!typedSourceType.isEmpty())
        typeInto(types1(), typedSourceType);
    // The two lists must already agree before the click, or the refusal below would be tested on
    // the wrong state.
    QCOMPARE(types1()->currentText(), shownType);
    QCOMPARE(types2()->currentText(), shownType);
    // Taken after all input is done, so that comparing it after the click shows that a refusal
    // changes nothing in the form.
    const QString before = Describe(*form_);
    MessageBox::reset();

    // The answer has to be set before the click, since the box is asked for while convert() runs.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(convert());

    QVERIFY(MessageBox::lastShown());
    QCOMPARE(MessageBox::lastShown()->text, kSameType);
    QCOMPARE(MessageBox::lastShown()->caption, kTitle);
    QCOMPARE(MessageBox::lastShown()->icon, QMessageBox::NoIcon);
    QCOMPARE(MessageBox::lastShown()->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(Describe(*form_), before);
    // The refusal comes before anything is written, so neither half of the target may exist.
    QVERIFY(!QFileInfo::exists(path("target.shp")));
    QVERIFY(!QFileInfo::exists(path("target.dbf")));
}

void ConvertTest::convertsArczByClicks() {
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 3);
    fixture::WriteAttributes(path("rivers"), 3);

    browseSource(path("rivers.shp"));
    browseTarget(path("rivers2d.shp"));
    // Nothing was picked in the target list: reading a SHPT_ARCZ source is enough to put its
    // two-dimensional type, SHPT_ARC, there.
    QCOMPARE(types2()->currentText(), QStringLiteral("SHPT_ARC"));
    QVERIFY(convert());

    QVERIFY(!MessageBox::lastShown());
    // The whole log is compared, so an extra line fails the test as much as a missing one. The
    // count is that of the 3 shapes written above.
    QCOMPARE(logLines(), (QStringList{"開始", "処理中..3件", "正常終了"}));
    const auto source = fixture::ReadShapes(path("rivers"));
    const auto target = fixture::ReadShapes(path("rivers2d"));
    // Both results are checked before they are dereferenced below; an unreadable file ends the
    // test here.
    QVERIFY(source && target);
    // 3 is shapelib's code for SHPT_ARC. It is written as a number here and for each record, so
    // the check is on the value stored in the file.
    QCOMPARE(target->type, 3);
    // Equal sizes come first because the loop indexes the source's records by the target's count.
    QCOMPARE(target->records.size(), source->records.size());
    for (std::size_t i = 0; i < target->records.size(); ++i) {
        QCOMPARE(target->records[i].type, 3);
        // Only x and y are compared: they must come through unchanged, while the target type has
        // no z to hold.
        QCOMPARE(target->records[i].x, source->records[i].x);
        QCOMPARE(target->records[i].y, source->records[i].y);
    }
    // The attribute table is expected to be copied byte for byte, not rebuilt.
    QCOMPARE(fixture::ReadBytes(path("rivers2d.dbf")), fixture::ReadBytes(path("rivers.dbf")));
}

void ConvertTest::pickedTargetIsWritten_data() {
    QTest::addColumn<int>("downKeys"); // presses of the down key in the target list
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("code");

    QTest::newRow("first entry left") << 0 << ""
                                      << "SHPT_ARC" << 3;
    // The presses count from the first entry. Two presses reach SHPT_ARCM and three reach
    // SHPT_POLYGON, so these rows also fix the order of the list for a SHPT_POLYGONZ source.
    QTest::newRow("SHPT_ARCM chosen") << 2 << ""
                                      << "SHPT_ARCM" << 23;
    QTest::newRow("SHPT_POLYGON chosen") << 3 << ""
                                         << "SHPT_POLYGON" << 5;
    QTest::newRow("SHPT_POLYGONM typed") << 0 << "SHPT_POLYGONM"
                                         << "SHPT_POLYGONM" << 25;
}

void ConvertTest::pickedTargetIsWritten() {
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
    // Confirms the choice before converting, so that a changed list order fails here and not as a
    // puzzling type code in the output.
    QCOMPARE(types2()->currentText(), shown);

    QVERIFY(convert());

    // The global must hold the code of the text shown, whether it was chosen by key or typed:
    // SHPT_POLYGONM gives 25.
    QCOMPARE(korvel::TargetShapeType, code);
    QCOMPARE(logLines().last(), QStringLiteral("正常終了"));
    const auto target = fixture::ReadShapes(path("out"));
    QVERIFY(target);
    QCOMPARE(target->type, code);
    QCOMPARE(target->records.size(), std::size_t(2));
    // A shapefile states its type in the header and again in each record, and both must have been
    // changed.
    for (const fixture::Record& r : target->records)
        QCOMPARE(r.type, code);
}

void ConvertTest::typedSourceIsSaidToBeUnread_data() {
    QTest::addColumn<QString>("browsed"); // empty: nothing read since start-up
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("lines");

    // The type after %1 is the target's. SHPT_POINT is what the typed file really holds, although
    // the lists never showed it.
    const QString refused = QStringLiteral("入力ファイルのタイプ SHPT_POINT を %1 に変換することはできません");
    const QString hint = QStringLiteral("入力ファイルは参照で選ぶと読み込みます");
    // SHPT_POLYGON is offered because "lakes" was read, but the conversion works on "points". The
    // explanation must therefore name both files: the unread one and the one the lists belong to.
    QTest::newRow("typed over a file read before")
        << "lakes"
        << "points"
        << "SHPT_POLYGON"
        << QStringList{refused.arg("SHPT_POLYGON"),
                       "「{points}」は読み込んでいないため、タイプの一覧は前に読み込んだ「{lakes}」のものです。" +
                           hint};
    // With nothing read before, there is no earlier file to name, so the second line takes its
    // shorter form.
    QTest::newRow("typed before any file was read")
        << ""
        << "points"
        << "SHPT_ARC"
        << QStringList{refused.arg("SHPT_ARC"),
                       "「{points}」は読み込んでいないため、タイプの一覧はこのファイルのものではありません。" + hint};
    // A typed source that fits the lists converts as a read one does, with nothing added.
    QTest::newRow("typed, of the type read") << "lakes"
                                             << "lakes2"
                                             << "SHPT_ARC" << QStringList{"処理中..2件", "正常終了"};
    QTest::newRow("read, then typed back as it was") << "lakes"
                                                     << "lakes"
                                                     << "SHPT_ARC" << QStringList{"処理中..2件", "正常終了"};
}

// The lists show the types of the file last read; a source typed afterwards may be
// of another type, and the refusal of its type says why the lists did not show it.
void ConvertTest::typedSourceIsSaidToBeUnread() {
    QFETCH(QString, browsed);
    QFETCH(QString, typed);
    QFETCH(QString, target);
    QFETCH(QStringList, lines);

    // Both files get the same type, so the lists read from "lakes" also fit "lakes2" when that
    // name is typed.
    for (const char* name : {"lakes", "lakes2"}) {
        fixture::WriteShapes(path(name), SHPT_POLYGONZ, 2);
        fixture::WriteAttributes(path(name), 2);
    }
    fixture::WriteShapes(path("points"), SHPT_POINT, 2);
    fixture::WriteAttributes(path("points"), 2);
    if (!browsed.isEmpty())
        browseSource(path(browsed + ".shp"));
    // Counted after browsing, so that mid(before) later yields only the lines the conversion
    // itself added.
    const int before = logLines().size();
    // Setting the text stands for typing: the name changes without the file being read, which is
    // the situation under test.
    edit1()->setText(path(typed));
    edit2()->setText(path("out"));
    // findText gives -1 for a text that is not in the list, which would clear the selection; the
    // check on the next line catches that.
    types2()->setCurrentIndex(types2()->findText(target));
    QCOMPARE(types2()->currentText(), target);

    QVERIFY(convert());
    // The rows carry placeholders, which are replaced here with the full paths of this run.
    for (QString& line : lines)
        line.replace("{points}", path("points")).replace("{lakes}", path("lakes"));
    QCOMPARE(logLines().mid(before), lines);
}

void ConvertTest::messagesNameTheCause_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("lines");

    // Each row expects two lines: the fixed failure line with the target as it was entered, then a
    // sentence giving the cause. With an empty name the first line ends in a blank.
    QTest::newRow("no target name") << ""
                                    << QStringList{"..cannot create ", "出力ファイルの名前が指定されていません。"};
    QTest::newRow("a folder's name") << "{dir}/"
                                     << QStringList{
                                            "..cannot create {dir}/",
                                            "「{dir}/」はフォルダの名前です。出力ファイルの名前まで指定してください。"};
    QTest::newRow("a missing folder") << "{dir}/存在しない/道路"
                                      << QStringList{"..cannot create {dir}/存在しない/道路",
                                                     "出力フォルダ「{dir}/存在しない」がありません。"};
}

// The failure line stays as scripts know it; the line after it names the cause.
void ConvertTest::messagesNameTheCause() {
    QFETCH(QString, target);
    QFETCH(QStringList, lines);
    fixture::WriteShapes(path("lakes"), SHPT_POLYGONZ, 2);
    fixture::WriteAttributes(path("lakes"), 2);
    browseSource(path("lakes.shp"));
    // The name entered and the lines expected go through the same function, so both have the
    // platform's separators: on Windows "{dir}/" ends in a backslash in either place. The text is
    // taken by value because replace() changes it.
    const auto filled = [&](QString text) { return QDir::toNativeSeparators(text.replace("{dir}", dir_->path())); };
    edit2()->setText(filled(target));
    const int before = logLines().size();
    QVERIFY(convert());
    for (QString& line : lines)
        line = filled(line);
    QCOMPARE(logLines().mid(before), lines);
    // A failed conversion leaves just the three files of the source, with no partly written target
    // beside them.
    QCOMPARE(FilesIn(dir_->path()), (QStringList{"lakes.dbf", "lakes.shp", "lakes.shx"}));
}

void ConvertTest::targetNotInListRefused_data() {
    QTest::addColumn<QString>("typed");
    // A valid type name, but not one offered for a polygon source. Together the rows show that the
    // text must equal an entry exactly: case counts, blanks are not trimmed, and an empty text is
    // no entry.
    QTest::newRow("type of another family") << "SHPT_POINT";
    QTest::newRow("lower case") << "shpt_arcz";
    QTest::newRow("trailing blank") << "SHPT_ARC ";
    QTest::newRow("emptied") << "";
}

void ConvertTest::targetNotInListRefused() {
    QFETCH(QString, typed);
    fixture::WriteShapes(path("lakes"), SHPT_POLYGONZ, 2);
    fixture::WriteAttributes(path("lakes"), 2);
    browseSource(path("lakes.shp"));
    browseTarget(path("out.shp"));
    typeInto(types2(), typed);
    // Makes sure the list box has not corrected or completed the text; otherwise "SHPT_ARC " could
    // turn into a valid entry and the refusal would not be tested.
    QCOMPARE(types2()->currentText(), typed);
    // Taken after the typing, so the refusal must also leave the unlisted text standing for the
    // user to correct.
    const QString before = Describe(*form_);

    MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(convert());

    QVERIFY(MessageBox::lastShown());
    QCOMPARE(MessageBox::lastShown()->text, kNotInList);
    QCOMPARE(MessageBox::lastShown()->caption, kTitle);
    QCOMPARE(MessageBox::lastShown()->icon, QMessageBox::NoIcon);
    QCOMPARE(Describe(*form_), before);
    QVERIFY(!QFileInfo::exists(path("out.shp")));
}

void ConvertTest::errorBoxNamesTheFile_data() {
    QTest::addColumn<bool>("withAttributes");
    QTest::addColumn<QString>("folderAt"); // a folder stands where this file belongs
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("says");

    QTest::newRow("attribute file missing") << false << ""
                                            << "rivers.dbf"
                                            << "が見つかりません。";
    // A folder in the attribute file's place is refused when the source is opened
    // (run log, no box): BrowseTest::unopenableSource.
}

void ConvertTest::errorBoxNamesTheFile() {
    QFETCH(bool, withAttributes);
    QFETCH(QString, folderAt);
    QFETCH(QString, named);
    QFETCH(QString, says);
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 3);
    if (withAttributes)
        fixture::WriteAttributes(path("rivers"), 3);
    if (!folderAt.isEmpty()) {
        QVERIFY(QDir(dir_->path()).mkdir(folderAt));
        fixture::WriteBytes(path(folderAt + "/keep"), "x"); // not empty: no rename replaces it
    }
    // A missing attribute file does not stop the source from being read; it comes to light only
    // when converting.
    browseSource(path("rivers.shp"));
    browseTarget(path("rivers2d.shp"));

    MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(convert());

    QVERIFY(MessageBox::lastShown());
    // Critical sets this failure apart from the refusals made before converting, which show no
    // icon.
    QCOMPARE(MessageBox::lastShown()->icon, QMessageBox::Critical);
    QCOMPARE(MessageBox::lastShown()->caption, kTitle);
    QCOMPARE(MessageBox::lastShown()->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // A Japanese sentence naming the file as the user knows it, whatever the locale.
    QCOMPARE(MessageBox::lastShown()->text, "「" + path(named) + "」" + says);
    // The handler ended at the error: the log stops at the count line.
    QCOMPARE(logLines(), (QStringList{"開始", "処理中..3件"}));
    // True only where the row itself put a folder in that place. With an empty folderAt the right
    // side is false, so the target table must not exist.
    QCOMPARE(QFileInfo::exists(path("rivers2d.dbf")), folderAt == "rivers2d.dbf");
    QVERIFY(!QFileInfo::exists(path("rivers2d.shp")));
    QVERIFY(form_->isVisible());

    // The window carries on: with the attribute file in place the same click converts.
    MessageBox::reset();
    if (!folderAt.isEmpty())
        QVERIFY(QDir(path(folderAt)).removeRecursively());
    // Supplies the file whose absence caused the error. Source and target names are not entered
    // again, so the second click must work from what the window still holds.
    fixture::WriteAttributes(path("rivers"), 3);
    QVERIFY(convert());
    QVERIFY(!MessageBox::lastShown());
    // The start line appears once, and each of the two attempts adds its own count line; only the
    // second one reaches the end line.
    QCOMPARE(logLines(), (QStringList{"開始", "処理中..3件", "処理中..3件", "正常終了"}));
    QCOMPARE(fixture::ReadShapes(path("rivers2d"))->records.size(), std::size_t(3));
    QCOMPARE(fixture::ReadBytes(path("rivers2d.dbf")), fixture::ReadBytes(path("rivers.dbf")));
}

void ConvertTest::writeFailsOnTheWorker_data() {
    QTest::addColumn<int>("limitKiB");    // the largest file the process may write
    QTest::addColumn<QStringList>("log"); // "{target}" stands for the target's name
    QTest::addColumn<QString>("boxText"); // empty: no error box

    // The target .shp (about 24 KiB) cannot be written; shapelib's hooks on the
    // worker record the failure there, and the run log says so, and why.
    QTest::newRow("shape file")
        << 16
        << QStringList{"開始", "処理中..200件", "..cannot write {target}",
                       "「{target}.shp」は扱えるファイルの大きさの上限を超えるため、書き込めません。"}
        << "";
    // The pair fits, the attribute copy (512 KiB) does not: its error comes back
    // from the worker to the error box.
    QTest::newRow("attribute copy") << 256 << QStringList{"開始", "処理中..200件"}
                                    << "「{target}.dbf」は扱えるファイルの大きさの上限を超えるため、書き込めません。";
}

void ConvertTest::writeFailsOnTheWorker() {
#ifdef _WIN32
    QSKIP("Windows has no limit on the size of a process's files to make writes fail");
#else
    QFETCH(int, limitKiB);
    QFETCH(QStringList, log);
    QFETCH(QString, boxText);
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 200);
    // 512 KiB of filler, twice the 256 KiB limit of the second row, so that the copy is sure to
    // run into it. The first row fails earlier, on the shapes.
    fixture::WriteBytes(path("rivers.dbf"), QByteArray(512 * 1024, 'x'));
    // Listed before converting and compared at the end, to show that the target and its temporary
    // files are gone.
    const QStringList sourceFiles = FilesIn(dir_->path());
    browseSource(path("rivers.shp"));
    browseTarget(path("out.shp"));

    // For the whole process, and so for the worker: a write past the limit fails
    // with EFBIG instead of raising SIGXFSZ.
    rlimit saved{};
    // The old limit must be read before it is lowered, because the guard below writes it back.
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    // A failing QCOMPARE returns from the function at once. Without the guard the low limit would
    // stay on the process and make later tests fail when they write their files.
    const auto restore = qScopeGuard([&] {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
    });
    // Only the soft limit is lowered. The hard limit keeps its value, so the process may raise the
    // soft one again without special rights. For the first row the new limit is 16 * 1024 = 16384
    // bytes.
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(limitKiB) * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // An answer is prepared only for the row that expects a box; the other failure is reported in
    // the run log alone.
    if (!boxText.isEmpty())
        MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(convert());

    QCOMPARE(logLines(), log.replaceInStrings("{target}", path("out")));
    if (boxText.isEmpty()) {
        QVERIFY(!MessageBox::lastShown());
    } else {
        QVERIFY(MessageBox::lastShown());
        QCOMPARE(MessageBox::lastShown()->icon, QMessageBox::Critical);
        QCOMPARE(MessageBox::lastShown()->text, QString(boxText).replace("{target}", path("out")));
    }
    // Nothing of the target is left, temporary files included.
    QCOMPARE(FilesIn(dir_->path()), sourceFiles);
#endif
}

void ConvertTest::realMessageBoxes_data() {
    QTest::addColumn<bool>("withSource"); // without, both lists show the same type
    QTest::addColumn<int>("icon");
    QTest::newRow("same type") << false << int(QMessageBox::NoIcon);
    QTest::newRow("error") << true << int(QMessageBox::Critical);
}

void ConvertTest::realMessageBoxes() {
    QFETCH(bool, withSource);
    QFETCH(int, icon);
    if (withSource) {
        fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 1); // and no attribute file
        browseSource(path("rivers.shp"));
        browseTarget(path("out"));
    }

    // The box is examined while it is open, and its properties are kept here so that the checks
    // can run after convert() has returned.
    struct Seen {
        QString caption, text;
        // No icon has the value -1, so if the box never appeared the icon check fails even for the
        // row that expects NoIcon.
        int icon = -1;
        QMessageBox::StandardButtons buttons;
        bool modal = false;
        // Compared below by the sum of the horizontal and vertical distances, with 6 pixels
        // allowed for rounding and window frames: 4 across and 2 down passes, 4 across and 3 down
        // does not.
        QPoint centre, screenCentre;
        QString drawnIn;
    } seen;
    // Has to be set up before the click: a modal box holds up convert() until it is closed, so the
    // code that closes it must already be waiting. No prepared answer is used here, unlike in the
    // other tests.
    AnswerNextModal<QMessageBox>([&seen](QMessageBox* box) {
        // The order follows the members of Seen. QFontInfo gives the family really used for
        // drawing, which may differ from the one the font asks for.
        seen = {box->windowTitle(),
                box->text(),
                int(box->icon()),
                box->standardButtons(),
                box->isModal(),
                box->frameGeometry().center(),
                box->screen()->availableGeometry().center(),
                QFontInfo(box->font()).family()};
        // Comes last, because the click closes the box and its position must be read before that.
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    QVERIFY(convert());

    QCOMPARE(seen.caption, kTitle);
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(seen.modal);
    // Centred on the screen, not over the window.
    QVERIFY2((seen.centre - seen.screenCentre).manhattanLength() <= 6,
             qPrintable(QStringLiteral("box centre %1,%2").arg(seen.centre.x()).arg(seen.centre.y())));
    if (withSource)
        QCOMPARE(seen.text, "「" + path("rivers.dbf") + "」が見つかりません。");
    else
        QCOMPARE(seen.text, kSameType);
    // Drawn like the window, not in the desktop's default font.
    QCOMPARE(seen.drawnIn, QFontInfo(form_->font()).family());
    QVERIFY(!QApplication::activeModalWidget());
}

void ConvertTest::longMessageLeavesNoLoneCharacter() {
    // Japanese breaks between any two characters; names of every length up to a
    // line's worth and more put the end of the message at every place of a line.
    const QString kanji = QStringLiteral("河川データ主要中心線測量成果二〇二四年度版長いフォルダ名");
    QStringList shortLines;
    // One box for each name length from 1 to 45 characters, so that the end of the message moves
    // along the line one character at a time.
    for (int n = 1; n <= 45; ++n) {
        QString name = QStringLiteral("/データ/");
        // The sample has 28 characters and starts over when used up: the 29th character of a
        // longer name is its first again.
        for (int i = 0; i < n; ++i)
            name += kanji[i % kanji.size()];
        const QString text = "「" + name + ".dbf」が見つかりません。";
        // Set up anew in each pass, since it answers one box only. The references it captures stay
        // valid because the box is closed before the pass ends.
        AnswerNextModal<QMessageBox>([&](QMessageBox* box) {
            // The object name Qt itself gives to the label that holds a message box's text.
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            // The width of one full-width character is the measure. If it is 16 pixels, a line
            // with less than 48 pixels of ink is recorded as too short.
            const int charWidth = label->fontMetrics().horizontalAdvance(u'河');
            // The label is measured as drawn, so the test sees the line breaks that really appear
            // and need not work them out itself.
            for (const InkLine& line : InkLines(label->grab().toImage()))
                if (line.width() < 3 * charWidth)
                    shortLines << QStringLiteral("%1 chars: a line %2 px wide").arg(n).arg(line.width());
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        MessageBox::show(form_.get(), QMessageBox::Critical, text);
    }
    // Checked after the loop, so that a failure lists each length that goes wrong, not just the
    // first. A QVERIFY inside the lambda would only leave the lambda.
    QVERIFY2(shortLines.isEmpty(), qPrintable(shortLines.join("; ")));
}

void ConvertTest::earlierTargetIsReplacedOnlyWhenConfirmed_data() {
    QTest::addColumn<QStringList>("earlier"); // files of the target's name that are there
    QTest::addColumn<QString>("named");       // typed, "dialog NAME", dropped
    QTest::addColumn<bool>("sameType");       // the source type typed over to the target's
    QTest::addColumn<int>("answer");          // to the question; NoButton: none expected
    QTest::addColumn<QString>("askedAbout");  // the file the question names
    QTest::addColumn<bool>("converted");

    const QStringList set{"out.dbf", "out.shp", "out.shx"};
    const int none = QMessageBox::NoButton;
    QTest::newRow("no earlier set") << QStringList() << "typed" << false << none << "" << true;
    QTest::newRow("typed, いいえ") << set << "typed" << false << int(QMessageBox::No) << "out.shp" << false;
    QTest::newRow("typed, はい") << set << "typed" << false << int(QMessageBox::Yes) << "out.shp" << true;
    // A single leftover of the set is enough to ask, and the question then names the file that is
    // there, not the missing .shp.
    QTest::newRow("only a table left, いいえ")
        << QStringList{"out.dbf"} << "typed" << false << int(QMessageBox::No) << "out.dbf" << false;
    // The dialog has already confirmed replacing this very file, so asking again would be a second
    // question about the same thing.
    QTest::newRow("confirmed in the save dialog") << set << "dialog out.shp" << false << none << "" << true;
    // The name picked was "out", not "out.shp", so the pick does not count as consent to replace
    // the .shp and the question still comes.
    QTest::newRow("save dialog without extension, いいえ")
        << set << "dialog out" << false << int(QMessageBox::No) << "out.shp" << false;
    QTest::newRow("dropped on the target box, いいえ")
        << set << "dropped" << false << int(QMessageBox::No) << "out.shp" << false;
    // The same-type guard comes first, and alone.
    QTest::newRow("same types") << set << "typed" << true << none << "" << false;
}

void ConvertTest::earlierTargetIsReplacedOnlyWhenConfirmed() {
    QFETCH(QStringList, earlier);
    QFETCH(QString, named);
    QFETCH(bool, sameType);
    QFETCH(int, answer);
    QFETCH(QString, askedAbout);
    QFETCH(bool, converted);

    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 3);
    fixture::WriteAttributes(path("rivers"), 3);
    // Each file's content includes its own name, for example "earlier out.dbf", so that the check
    // at the end notices both an overwritten file and a swapped one.
    for (const QString& name : earlier)
        fixture::WriteBytes(path(name), "earlier " + name.toUtf8());
    browseSource(path("rivers.shp"));
    if (named == "typed") {
        edit2()->setText(path("out"));
    } else if (named == "dropped") {
        const auto data = UrlData({QUrl::fromLocalFile(path("out.shp"))});
        QVERIFY(DragAndDrop(edit2(), *data, true).dropped);
    } else {
        // Takes what follows the first blank: "dialog out.shp" gives "out.shp".
        browseTarget(path(named.section(u' ', 1)));
    }
    // However the name was given, the box ends up with the same text without extension. The text
    // alone therefore cannot tell whether replacing was confirmed.
    QCOMPARE(edit2()->text(), path("out"));
    if (sameType)
        typeInto(types1(), types2()->currentText());
    // Taken after browsing, so that the lines compared later come from the click alone.
    const QStringList logBefore = logLines();
    MessageBox::reset();
    // The same-type box is answered with OK and the question with the row's button. Rows that
    // expect no box prepare no answer.
    if (sameType)
        MessageBox::setNextAnswer(QMessageBox::Ok);
    else if (answer != QMessageBox::NoButton)
        MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));

    QVERIFY(convert());

    if (sameType) {
        QVERIFY(MessageBox::lastShown());
        QCOMPARE(MessageBox::lastShown()->text, kSameType);
    } else if (answer == QMessageBox::NoButton) {
        QVERIFY(!MessageBox::lastShown());
    } else {
        QVERIFY(MessageBox::lastShown());
        QCOMPARE(MessageBox::lastShown()->text,
                 QStringLiteral("「%1」は既に存在します。置き換えますか？").arg(path(askedAbout)));
        QCOMPARE(MessageBox::lastShown()->caption, kTitle);
        QCOMPARE(MessageBox::lastShown()->icon, QMessageBox::Question);
        QCOMPARE(MessageBox::lastShown()->buttons, (QMessageBox::Yes | QMessageBox::No));
        // Enter presses the default button, so a hasty key press keeps the earlier files.
        QCOMPARE(MessageBox::lastShown()->defaultButton, QMessageBox::No);
    }
    if (converted) {
        QCOMPARE(logLines(), logBefore + QStringList({"処理中..3件", "正常終了"}));
        const auto target = fixture::ReadShapes(path("out"));
        QVERIFY(target);
        QCOMPARE(target->records.size(), std::size_t(3));
    } else {
        // Answering No ends the click silently: not even the count line is written.
        QCOMPARE(logLines(), logBefore);
        // The earlier files plus the three of the source, sorted so that the comparison does not
        // depend on how the two lists were joined.
        QStringList expected = earlier + QStringList{"rivers.dbf", "rivers.shp", "rivers.shx"};
        expected.sort();
        QCOMPARE(FilesIn(dir_->path()), expected);
        for (const QString& name : earlier)
            QCOMPARE(fixture::ReadBytes(path(name)), "earlier " + name.toUtf8());
    }
}

// A name confirmed in the save dialog allows the one conversion that follows: the
// name box keeps its text, and the next source converted into it asks again.
void ConvertTest::saveDialogConfirmationCountsOnce() {
    // The two sources differ in size, so the number of records in the target, 5 or 1, tells which
    // one was written last.
    fixture::WriteShapes(path("big"), SHPT_ARCZ, 5);
    fixture::WriteAttributes(path("big"), 5);
    fixture::WriteShapes(path("small"), SHPT_ARCZ, 1);
    fixture::WriteAttributes(path("small"), 1);
    fixture::WriteBytes(path("測量_2D.shp"), "earlier");
    browseSource(path("big.shp"));
    browseTarget(path("測量_2D.shp"));
    QVERIFY(convert());
    QVERIFY(!MessageBox::lastShown());
    QCOMPARE(fixture::ReadShapes(path("測量_2D"))->records.size(), std::size_t(5));

    // Only the source changes; the target name stays from the first conversion, and with it the
    // temptation to treat it as still confirmed.
    browseSource(path("small.shp"));
    const QStringList logBefore = logLines();
    MessageBox::setNextAnswer(QMessageBox::No);
    QVERIFY(convert());
    QVERIFY(MessageBox::lastShown());
    QCOMPARE(MessageBox::lastShown()->text,
             QStringLiteral("「%1」は既に存在します。置き換えますか？").arg(path("測量_2D.shp")));
    QCOMPARE(logLines(), logBefore);
    // Still the 5 records of the first source; a conversion of the second would have left 1.
    QCOMPARE(fixture::ReadShapes(path("測量_2D"))->records.size(), std::size_t(5));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(ConvertTest)
#include "ConvertTest.moc"
