// Shape files dragged onto the window and onto the target name box.

#include "WindowTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <shapefil.h>

#include "ShapeFixtures.h"
#include "ShapeTypes.h"

using namespace window_test;

// Plays drags at the window's widgets and checks which are taken and what they change. A test
// writes its fixture files, wraps their names as URLs or text, and passes them to DragAndDrop(),
// whose outcome tells whether the drag was entered, moved and dropped. One shape file dropped on
// the window or most of its controls opens as the source, while the target box takes just the
// name. For drops that are refused or only name a target, a description of the form taken
// beforehand shows that nothing else changed.
class DropTest : public WindowTest {
    Q_OBJECT

private slots:
    void dropOpensSource_data();
    void dropOpensSource();
    void dropOnTargetBoxNamesTarget_data();
    void dropOnTargetBoxNamesTarget();
    void refusedDrops_data();
    void refusedDrops();
    void draggedTextStaysText();
};

void DropTest::dropOpensSource_data() {
    QTest::addColumn<QString>("file"); // the dropped one of the pair's files
    QTest::addColumn<QString>("onto");
    QTest::addColumn<QString>("expectedBase");

    QTest::newRow("shape file onto the window") << "rivers.shp"
                                                << "KorvelF"
                                                << "rivers";
    QTest::newRow("index file onto the source box") << "rivers.shx"
                                                    << "Edit1"
                                                    << "rivers";
    QTest::newRow("attribute file onto the run log") << "rivers.dbf"
                                                     << "Memo1"
                                                     << "rivers";
    QTest::newRow("upper case onto a type list") << "ROADS.SHP"
                                                 << "ComboBox1"
                                                 << "ROADS";
    QTest::newRow("mixed case, Japanese name onto a button") << "河川.Dbf"
                                                             << "Button4"
                                                             << "河川";
    // Only the last suffix is cut off: "roads.v2.dbf" gives "roads.v2", not "roads".
    QTest::newRow("dotted name onto the window") << "roads.v2.dbf"
                                                 << "KorvelF"
                                                 << "roads.v2";
    QTest::newRow("dotted Japanese name, upper case") << "道路.2024.SHX"
                                                      << "Edit1"
                                                      << "道路.2024";
}

void DropTest::dropOpensSource() {
    QFETCH(QString, file);
    QFETCH(QString, onto);
    QFETCH(QString, expectedBase);
    fixture::WriteShapes(path(expectedBase), SHPT_ARCZ, 2);
    fixture::WriteAttributes(path(expectedBase), 2);
    // The dropped file in the letter case of its row; shapelib finds either case.
    const QString written = path(expectedBase) + "." + QFileInfo(file).suffix().toLower();
    // Renames just the dropped file, so "河川.Dbf" sits beside companions with lower-case suffixes
    // and the set must still open as one.
    if (written != path(file))
        QVERIFY(RenameFile(written, path(file)));

    // Where the window system would deliver it: the deepest widget that takes drops.
    QWidget* target = onto == "KorvelF" ? form_.get() : control<QWidget>(onto.toLatin1().constData());
    // A QPlainTextEdit is a scroll area, and its viewport covers the text and receives the drag
    // events.
    if (auto* log = qobject_cast<QPlainTextEdit*>(target))
        target = log->viewport();
    // The line edit of an editable list lies over it and is what the pointer meets.
    if (auto* list = qobject_cast<QComboBox*>(target))
        target = list->lineEdit();
    // A button takes no drops, so the drag goes to the window behind it. The check on
    // acceptDrops() guards that assumption; if a button began to take drops, redirecting to the
    // form would test the wrong widget.
    if (auto* button = qobject_cast<QPushButton*>(target)) {
        QVERIFY(!button->acceptDrops());
        target = form_.get();
    }
    QVERIFY(target->acceptDrops());

    const auto data = UrlData({QUrl::fromLocalFile(path(file))});
    const DragOutcome outcome = DragAndDrop(target, *data, true);

    QVERIFY(outcome.entered && outcome.moved && outcome.dropped);
    // The answer must be a copy: a move would tell the dragging program that it may remove its
    // originals.
    QCOMPARE(outcome.action, Qt::CopyAction);
    QCOMPARE(edit1()->text(), path(expectedBase));
    QCOMPARE(Items(types1()), QStringList{"SHPT_ARCZ"});
    QCOMPARE(Items(types2()), kArcTypes);
    // 3 is shapelib's SHPT_ARC, so a source of SHPT_ARCZ starts with the plain arc as its target.
    // Before the drop the value was 0.
    QCOMPARE(korvel::TargetShapeType, 3);
    // Opening a source adds nothing to the run log, and the target name is left for the user to
    // give.
    QCOMPARE(memo()->toPlainText(), QStringLiteral("開始"));
    QCOMPARE(edit2()->text(), QString());
}

void DropTest::dropOnTargetBoxNamesTarget_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expectedBase");
    QTest::newRow("shape file") << "rivers2d.shp"
                                << "rivers2d";
    QTest::newRow("upper-case attribute file") << "OLD.DBF"
                                               << "OLD";
}

void DropTest::dropOnTargetBoxNamesTarget() {
    QFETCH(QString, file);
    QFETCH(QString, expectedBase);
    fixture::WriteShapes(path("rivers2d"), SHPT_ARCZ, 1);
    // A single byte is no attribute table, so this drop can succeed only if the file's name is
    // used and its content is not.
    fixture::WriteBytes(path("OLD.DBF"), "x");
    const QString before = Describe(*form_);

    const auto data = UrlData({QUrl::fromLocalFile(path(file))});
    const DragOutcome outcome = DragAndDrop(edit2(), *data, true);

    QVERIFY(outcome.entered && outcome.moved && outcome.dropped);
    QCOMPARE(edit2()->text(), path(expectedBase));
    // Nothing inspected: everything but the target box is as it was.
    QStringList expected = before.split(u'\n');
    // Describe() gives lines of text, with the target box on the second. Replacing that line alone
    // makes the comparison fail on a change to anything else it describes.
    expected[1] = path(expectedBase);
    QCOMPARE(Describe(*form_), expected.join(u'\n'));
}

void DropTest::refusedDrops_data() {
    QTest::addColumn<QStringList>("urls"); // local names are made in the fixture folder
    QTest::addColumn<QString>("onto");
    QTest::addColumn<int>("offered");

    const int all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QTest::newRow("text file") << QStringList{"notes.txt"} << "KorvelF" << all;
    QTest::newRow("no extension") << QStringList{"rivers"} << "KorvelF" << all;
    // The last suffix decides, so this counts as a text file despite the ".shp" within its name.
    QTest::newRow("shape extension not last") << QStringList{"rivers.shp.txt"} << "Edit1" << all;
    QTest::newRow("spatial index") << QStringList{"rivers.sbn"} << "KorvelF" << all;
    // Several files, or a folder, open the batch box (BatchTest); never the target box.
    QTest::newRow("two onto the target box") << QStringList{"rivers.shp", "rivers.dbf"} << "Edit2" << all;
    // The folder carries a shape file's suffix, so a check of the name alone would let it through.
    QTest::newRow("folder onto the target box") << QStringList{"folder.shp"} << "Edit2" << all;
    QTest::newRow("web address") << QStringList{"https://example.com/rivers.shp"} << "KorvelF" << all;
    QTest::newRow("web address onto the target box") << QStringList{"https://example.com/rivers.shp"} << "Edit2" << all;
    QTest::newRow("text file onto the target box") << QStringList{"notes.txt"} << "Edit2" << all;
    // The same file is accepted when copying is offered; here the drag allows only a move, which
    // the window does not take.
    QTest::newRow("only to be moved") << QStringList{"rivers.shp"} << "KorvelF" << int(Qt::MoveAction);
}

void DropTest::refusedDrops() {
    QFETCH(QStringList, urls);
    QFETCH(QString, onto);
    QFETCH(int, offered);
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 1);
    fixture::WriteBytes(path("notes.txt"), "x");
    fixture::WriteBytes(path("rivers.shp.txt"), "x");
    fixture::WriteBytes(path("rivers.sbn"), "x");
    // The folder, the text files and the .sbn file really exist, so their refusal cannot be put
    // down to a missing file.
    QVERIFY(QDir(dir_->path()).mkdir("folder.shp"));
    const QString before = Describe(*form_);

    QList<QUrl> list;
    for (const QString& u : urls)
        list << (u.contains("://") ? QUrl(u) : QUrl::fromLocalFile(path(u)));
    // The rows name only the window, Edit1 and Edit2, which receive drags themselves. A row for
    // the run log, a list or a button would need the redirection done in dropOpensSource().
    QWidget* target = onto == "KorvelF" ? form_.get() : control<QWidget>(onto.toLatin1().constData());
    const auto data = UrlData(list);
    const DragOutcome outcome = DragAndDrop(target, *data, false, Qt::DropActions(offered));

    // Refusal has to come on entering, before the pointer moves on or lets go.
    QVERIFY(!outcome.entered);
    QVERIFY(!outcome.moved);
    QVERIFY(!outcome.dropped);
    QCOMPARE(Describe(*form_), before);
    // Refused files and folders must not open the batch box by another way either.
    QVERIFY(!form_->batchBox());
}

void DropTest::draggedTextStaysText() {
    // Text dragged into a name box is typed text, as before; nothing is inspected.
    fixture::WriteShapes(path("rivers"), SHPT_ARCZ, 1);
    QMimeData data;
    // The text is the full name of a real shape file, so only the kind of data, text without URLs,
    // sets it apart from a file drop.
    data.setText(path("rivers.shp"));
    const DragOutcome outcome = DragAndDrop(edit1(), data, true);
    QVERIFY(outcome.dropped);
    // The suffix stays, whereas a dropped file would leave the base name only.
    QCOMPARE(edit1()->text(), path("rivers.shp"));
    QCOMPARE(Items(types1()), kInitialTypes);
    QCOMPARE(memo()->toPlainText(), QStringLiteral("開始"));
}

QTEST_MAIN(DropTest)
#include "DropTest.moc"
