// The batch box (一括変換): its ways in, its list and rule, its checks before
// writing, stopping and closing during a batch, and the files it writes against
// korvel-convert --into on the same sets.

#include "WindowTest.h"

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QUrl>

#include <shapefil.h>

#include <map>
#include <string>
#include <vector>

#include "ShapeFixtures.h"
#include "ShapeTypes.h"
#include "Spawn.h"
#include "batch/BatchBox.h"
#include "batch/BatchModel.h"
#include "dialogs/FileDialog.h"
#include "dialogs/MessageBox.h"
#include "platform/NativeText.h"
#include "shell/Application.h"
#include "shell/CommandLine.h"
#include "shell/Settings.h"

using namespace window_test;
using korvel::BatchBox;
using korvel::BatchModel;
using korvel::MessageBox;

namespace {

// The records of comma-separated text, as Excel reads them: fields quoted with
// '"' may hold commas, line ends and doubled quotes.
QList<QStringList> CsvRecords(const QString& text) {
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << std::exchange(field, {});
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            record << std::exchange(field, {});
            records << std::exchange(record, {});
            ++i;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !record.isEmpty())
        records << (record << field);
    return records;
}

// Takes what the box asks QDesktopServices to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

// Both texts are matched against the outcome column. The second serves twice: as the whole note of
// a row before a run, when its chosen target equals its own type, and as the start of that row's
// outcome after the run.
const QString kDone = QStringLiteral("正常終了");
const QString kSame = QStringLiteral("変換前と変換後のタイプの指定が同じです");

// One table row copied out as plain text. Being a copy, it stays as it was while a batch changes
// the table, so a test can take rows before a run and compare them with the outcomes afterwards.
struct ListedRow {
    QString source;
    QString type;
    QString target; // the row's chosen target; empty without a list
    QString outcome;
};

} // namespace

class BatchTest : public WindowTest {
    Q_OBJECT

private slots:
    void dropOpensBox_data();
    void dropOpensBox();
    void dropOntoBoxAddsAndRowsGo();
    void keyMenuAndCommandLineOpenBox();
    void rulesOverMixedList_data();
    void rulesOverMixedList();
    void sourcesThatCannotBeOpened();
    void aFileErrorDuringTheBatchIsSaidInWords();
    void refusedBeforeWriting_data();
    void refusedBeforeWriting();
    void existingTargetsAskOnce_data();
    void existingTargetsAskOnce();
    void stopOrCloseDuringBatch_data();
    void stopOrCloseDuringBatch();
    void sameBytesAsKorvelConvert_data();
    void sameBytesAsKorvelConvert();
    void outputFolderAndRuleRemembered();
    void targetPickedInItsRow();
    void ruleWithoutATargetConvertsNothing();
    void escapeClosesAndSubfoldersListAgain();
    void afterTheRun();
    void aLongNameLeavesTheTypesInSight();
    void aFolderWithoutSetsIsSaidSo_data();
    void aFolderWithoutSetsIsSaidSo();
    void nameSuffix_data();
    void nameSuffix();

private:
    BatchBox* box() { return form_->batchBox(); }
    template <typename T>
    T* part(const char* name) {
        T* w = box()->findChild<T*>(name);
        if (!w)
            qFatal("batch box part %s missing", name);
        return w;
    }
    QTableView* table() { return part<QTableView>("Sets"); }
    const BatchModel& model() { return box()->model(); }
    QString cell(int row, int column) { return model().index(row, column).data().toString(); }
    // Opens the box with these, as a drop does, and waits until they are listed.
    void openBatch(const QStringList& paths = {}) {
        form_->OpenBatch(paths);
        waitListed();
    }
    void waitListed() { QTRY_VERIFY_WITH_TIMEOUT(box() && !box()->isListing(), 30000); }

    std::vector<ListedRow> listed() {
        std::vector<ListedRow> rows;
        for (int r = 0; r < model().rowCount(); ++r) {
            const korvel::BatchSet& set = model().at(r);
            rows.push_back(
                {set.shown, set.sourceType, set.convertible() ? set.target : QString(), cell(r, BatchModel::kResult)});
        }
        return rows;
    }
    QStringList sources() {
        QStringList names;
        for (const ListedRow& row : listed())
            names << row.source;
        return names;
    }
    QStringList outcomes() {
        QStringList texts;
        for (const ListedRow& row : listed())
            texts << row.outcome;
        return texts;
    }

    // A set of `records` records with its attribute table.
    void makeSet(const QString& name, int type, int records) {
        // The name has no extension and may hold folders, as "src/sub/c" does. mkpath also
        // succeeds when the folder is already there, so several sets can be made in one folder.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        fixture::WriteShapes(path(name), type, records);
        fixture::WriteAttributes(path(name), records);
    }
    void setOutput(const QString& folder) {
        // As typed or pasted (QTest types only ASCII, the fixture folder's name is Japanese).
        QLineEdit* edit = part<QLineEdit>("OutputFolder");
        // With everything selected, insert() replaces the old text instead of adding to it, and an
        // empty `folder` clears the field.
        edit->selectAll();
        edit->insert(folder);
    }
    // The QVERIFY2 in here leaves only this helper: when the rule is not in the list the test is
    // marked as failed, but its caller still goes on with the next statement.
    void chooseRule(const QString& text) {
        QComboBox* rule = part<QComboBox>("Rule");
        const int index = rule->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        // As a click in the open list does.
        rule->setCurrentIndex(index);
        // setCurrentIndex() does not send activated(), which Qt keeps for a choice by the user, so
        // it is sent by hand. This also covers choosing the entry that is already current, where
        // setCurrentIndex() changes nothing.
        emit rule->activated(index);
    }
    // Clicks 変換実行 and waits until the batch it started has ended.
    [[nodiscard]] bool runBatch() {
        // The spy has to exist before the click, or a batch that ends while the click is still
        // being handled would go unnoticed and the wait below would run to its time limit.
        QSignalSpy finished(box(), &BatchBox::batchFinished);
        QTest::mouseClick(part<QPushButton>("Run"), Qt::LeftButton);
        // True also when the box refused to start, since then nothing is running. The result
        // therefore says only that no batch is under way; callers look at the files, the outcomes
        // or the summary to learn what happened. False means that 30 seconds passed without an
        // end.
        if (!finished.isEmpty() || !box()->isRunning())
            return true;
        return finished.wait(30000);
    }
    // Every file of a folder with its bytes.
    static std::map<QString, QByteArray> Contents(const QString& folder) {
        // Keyed by file name, so comparing a map from before with one from after shows a file
        // added, removed or changed in a single test.
        std::map<QString, QByteArray> files;
        for (const QString& name : FilesIn(folder))
            files[name] = fixture::ReadBytes(QDir(folder).filePath(name));
        return files;
    }
    // Takes the path without extension. -1 stands for a file that cannot be read; it equals none
    // of the expected shape types, so a missing output fails the comparison instead of crashing on
    // an empty result.
    static int HeaderType(const QString& base) {
        const auto read = fixture::ReadShapes(base);
        return read ? read->type : -1;
    }
};

void BatchTest::dropOpensBox_data() {
    QTest::addColumn<QStringList>("dropped"); // names in the fixture folder
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QStringList>("expected"); // the rows' sources

    // src holds a.shp, b.SHP (upper case, its own files), sub/c.shp, and beside
    // them a.prj and notes.txt; folder.shp is a folder with d.shp in it.
    QTest::newRow("several files") << QStringList{"src/b.SHP", "src/a.dbf", "src/a.shp", "src/a.prj", "src/notes.txt"}
                                   << false << QStringList{"src/b.SHP", "src/a.dbf"};
    QTest::newRow("a set's files") << QStringList{"src/a.shp", "src/a.shx", "src/a.dbf"} << false
                                   << QStringList{"src/a.shp"};
    // Without sub-folders src/sub/c.shp is left out; the next case differs only in the setting and
    // has it as a third row.
    QTest::newRow("a folder") << QStringList{"src"} << false << QStringList{"src/a.shp", "src/b.SHP"};
    QTest::newRow("a folder with sub-folders")
        << QStringList{"src"} << true << QStringList{"src/a.shp", "src/b.SHP", "src/sub/c.shp"};
    // The name ends in .shp, but the entry is a folder, so it must be searched for sets and not be
    // listed as a file itself.
    QTest::newRow("a folder named like a shape file")
        << QStringList{"folder.shp"} << false << QStringList{"folder.shp/d.shp"};
    // b.SHP comes first because it was dropped first. The folder then adds only a.shp, as the b it
    // also holds is already listed.
    QTest::newRow("a file and its folder")
        << QStringList{"src/b.SHP", "src"} << false << QStringList{"src/b.SHP", "src/a.shp"};
}

void BatchTest::dropOpensBox() {
    QFETCH(QStringList, dropped);
    QFETCH(bool, subfolders);
    QFETCH(QStringList, expected);
    makeSet("src/a", SHPT_ARCZ, 2);
    makeSet("src/B", SHPT_POINTZ, 1);
    for (const char* extension : {".shp", ".shx", ".dbf"})
        QVERIFY(RenameFile(path("src/B") + extension, path("src/b") + QString(extension).toUpper()));
    makeSet("src/sub/c", SHPT_POLYGONZ, 1);
    makeSet("folder.shp/d", SHPT_MULTIPATCH, 1);
    fixture::WriteBytes(path("src/a.prj"), "GEOGCS");
    fixture::WriteBytes(path("src/notes.txt"), "x");
    korvel::UserSettings()->setValue(korvel::settings::kBatchSubfolders, subfolders);
    const QString before = Describe(*form_);

    QList<QUrl> urls;
    for (const QString& name : dropped)
        urls << QUrl::fromLocalFile(path(name));
    const auto data = UrlData(urls);
    const DragOutcome outcome = DragAndDrop(form_.get(), *data, true);
    waitListed();

    QVERIFY(outcome.entered && outcome.moved && outcome.dropped);
    QCOMPARE(outcome.action, Qt::CopyAction);
    QVERIFY(box() && box()->isVisible());
    QCOMPARE(box()->windowTitle(), QStringLiteral("一括変換"));
    QCOMPARE(box()->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    QCOMPARE(part<QCheckBox>("Subfolders")->isChecked(), subfolders);
    QStringList expectedPaths;
    for (const QString& name : expected)
        expectedPaths << QDir::toNativeSeparators(path(name));
    QCOMPARE(sources(), expectedPaths);
    // Each set read as 参照 reads it, with its own target list, first entry chosen.
    const std::map<QString, std::pair<QString, QStringList>> kinds{
        {"a", {"SHPT_ARCZ", kArcTypes}},
        {"b", {"SHPT_POINTZ", {"SHPT_POINT", "SHPT_POINTZ", "SHPT_POINTM"}}},
        {"c", {"SHPT_POLYGONZ", kArcAndPolygonTypes}},
        {"d", {"SHPT_MULTIPATCH", kArcAndPolygonTypes}}};
    for (int r = 0; r < model().rowCount(); ++r) {
        const auto& [type, targets] = kinds.at(QFileInfo(expected[r]).baseName());
        QCOMPARE(model().at(r).sourceType, type);
        QCOMPARE(model().at(r).targets, targets);
        QCOMPARE(model().at(r).target, targets.front());
        QCOMPARE(cell(r, BatchModel::kResult), QString());
    }
    // The main window itself is as it was.
    QCOMPARE(Describe(*form_), before);
}

void BatchTest::dropOntoBoxAddsAndRowsGo() {
    makeSet("a", SHPT_ARCZ, 1);
    makeSet("b", SHPT_ARCZ, 1);
    makeSet("c", SHPT_ARCZ, 1);
    openBatch({path("a.shp")});
    QCOMPARE(sources(), QStringList{QDir::toNativeSeparators(path("a.shp"))});

    // More by a drop onto the box: a set already listed is not listed again.
    const auto data = UrlData(
        {QUrl::fromLocalFile(path("a.dbf")), QUrl::fromLocalFile(path("b.shp")), QUrl::fromLocalFile(path("c.shx"))});
    const DragOutcome outcome = DragAndDrop(box(), *data, true);
    QVERIFY(outcome.dropped);
    waitListed();
    QCOMPARE(sources().size(), 3);
    QVERIFY(sources()[2].endsWith("c.shx"));

    // Text that names no file is not taken.
    QMimeData text;
    text.setText(path("a.shp"));
    QVERIFY(!DragAndDrop(box(), text, false).entered);

    // Rows go by 削除 and by the Delete key.
    table()->selectRow(1);
    QTest::mouseClick(part<QPushButton>("Remove"), Qt::LeftButton);
    QCOMPARE(sources(),
             (QStringList{QDir::toNativeSeparators(path("a.shp")), QDir::toNativeSeparators(path("c.shx"))}));
    table()->setFocus();
    table()->selectRow(0);
    QTest::keyClick(table(), Qt::Key_Delete);
    QCOMPARE(sources(), QStringList{QDir::toNativeSeparators(path("c.shx"))});
    // What is left converts alone.
    setOutput(path("out"));
    QVERIFY(QDir(dir_->path()).mkdir("out"));
    QVERIFY(runBatch());
    QCOMPARE(FilesIn(path("out")), (QStringList{"c.dbf", "c.shp", "c.shx"}));
}

void BatchTest::keyMenuAndCommandLineOpenBox() {
    // Ctrl+B opens an empty box; the box's own buttons fill it.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTest::keyClick(form_.get(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(box() && box()->isVisible());
    QCOMPARE(model().rowCount(), 0);
    makeSet("x/a", SHPT_POINTZ, 1);
    makeSet("x/b", SHPT_POINTM, 1);
    makeSet("y/c", SHPT_ARCM, 1);
    korvel::FileDialog::instance().setNextFileNames({path("x/a.shp"), path("x/b.shp")});
    QTest::mouseClick(part<QPushButton>("AddFiles"), Qt::LeftButton);
    korvel::FileDialog::instance().setNextFileName(path("y"));
    // Added while the files are still being read: listed after them.
    QTest::mouseClick(part<QPushButton>("AddFolder"), Qt::LeftButton);
    waitListed();
    QCOMPARE(model().rowCount(), 3);
    korvel::FileDialog::instance().setNextFileName(path("out"));
    QTest::mouseClick(part<QPushButton>("BrowseOutput"), Qt::LeftButton);
    QCOMPARE(part<QLineEdit>("OutputFolder")->text(), QDir::toNativeSeparators(path("out")));
    box()->close();

    // The context menu of the window's face holds 一括変換….
    QStringList menuItems;
    bool opened = false;
    clickMenuItemWhenShown(1, menuItems, opened);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(400, 260), form_->mapToGlobal(QPoint(400, 260)));
    QApplication::sendEvent(form_.get(), &event);
    QTRY_VERIFY(opened);
    QVERIFY(menuItems.contains(QStringLiteral("一括変換…(&B)")));
    QTRY_VERIFY(box()->isVisible());

    // korvel A.shp B.shp and korvel FOLDER: names from the working directory.
    for (const QStringList& args : {QStringList{"x/a.shp", "y/c.SHP"}, QStringList{"x"}}) {
        form_.reset();
        form_ = std::make_unique<TKorvelF>();
        form_->show();
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_->path()));
        const korvel::CommandLine line = korvel::ParseCommandLine(args);
        form_->OpenBatch(line.files);
        waitListed();
        QDir::setCurrent(cwd);
        QCOMPARE(line.mode, korvel::CommandLine::Mode::Batch);
        QVERIFY(box() && box()->isVisible());
        QStringList expected;
        for (const QString& name :
             args.size() > 1 ? QStringList{"x/a.shp", "y/c.SHP"} : QStringList{"x/a.shp", "x/b.shp"})
            expected << QDir::toNativeSeparators(path(name));
        QCOMPARE(sources(), expected);
    }
    // korvel --batch, as the desktop entry's 一括変換 starts it: the box, empty.
    form_.reset();
    form_ = std::make_unique<TKorvelF>();
    form_->show();
    const korvel::CommandLine line = korvel::ParseCommandLine({"--batch"});
    QCOMPARE(line.mode, korvel::CommandLine::Mode::Batch);
    form_->OpenBatch(line.files);
    QVERIFY(box() && box()->isVisible());
    QCOMPARE(model().rowCount(), 0);
}

void BatchTest::rulesOverMixedList_data() {
    QTest::addColumn<QString>("rule");
    // The targets of pointz, arc, polygonz, multipatch, multipointm, polygon after
    // the rule.
    QTest::addColumn<QStringList>("targets");
    // The rows already of the rule's target: left alone.
    QTest::addColumn<QList<int>>("leftAlone");

    QTest::newRow("first of its list") << "一覧の先頭: 2次元のライン・ポイント（ポリゴンもラインに）"
                                       << QStringList{"SHPT_POINT", "SHPT_ARC",        "SHPT_ARC",
                                                      "SHPT_ARC",   "SHPT_MULTIPOINT", "SHPT_ARC"}
                                       << QList<int>{1};
    // A plain polygon stays a polygon: it was listed with the line its list starts with.
    QTest::newRow("2-D") << "2次元へ（種類はそのまま）"
                         << QStringList{"SHPT_POINT",   "SHPT_ARC",        "SHPT_POLYGON",
                                        "SHPT_POLYGON", "SHPT_MULTIPOINT", "SHPT_POLYGON"}
                         << QList<int>{1, 5};
    QTest::newRow("with Z") << "Z値付きへ（種類はそのまま）"
                            << QStringList{"SHPT_POINTZ",   "SHPT_ARCZ",        "SHPT_POLYGONZ",
                                           "SHPT_POLYGONZ", "SHPT_MULTIPOINTZ", "SHPT_POLYGONZ"}
                            << QList<int>{0, 2};
    QTest::newRow("with M") << "M値付きへ（種類はそのまま）"
                            << QStringList{"SHPT_POINTM",   "SHPT_ARCM",        "SHPT_POLYGONM",
                                           "SHPT_POLYGONM", "SHPT_MULTIPOINTM", "SHPT_POLYGONM"}
                            << QList<int>{4};
}

void BatchTest::rulesOverMixedList() {
    QFETCH(QString, rule);
    QFETCH(QStringList, targets);
    QFETCH(QList<int>, leftAlone);
    const QStringList names{"pz", "arc", "polyz", "patch", "mpm", "poly"};
    const int types[] = {SHPT_POINTZ, SHPT_ARC, SHPT_POLYGONZ, SHPT_MULTIPATCH, SHPT_MULTIPOINTM, SHPT_POLYGON};
    QStringList files;
    for (int i = 0; i < names.size(); ++i) {
        makeSet("src/" + names[i], types[i], 2 + i);
        files << path("src/" + names[i] + ".shp");
    }
    QVERIFY(QDir().mkpath(path("out")));
    openBatch(files);
    chooseRule(rule);

    const std::vector<ListedRow> rows = listed();
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(rows[i].target, targets[i]);
        if (leftAlone.contains(i)) // its target shows its own type
            QCOMPARE(rows[i].outcome,
                     QStringLiteral("変換不要（既に %1 です）")
                         .arg(QString::fromStdString(korvel::ShapeTypeLabel(targets[i].toStdString()))));
        else
            QCOMPARE(rows[i].outcome, QString());
    }

    // Each row is written with its own choice; a row left alone is not written.
    setOutput(path("out"));
    QVERIFY(runBatch());
    for (int i = 0; i < names.size(); ++i) {
        if (leftAlone.contains(i)) {
            QVERIFY(!QFileInfo::exists(path("out/" + names[i] + ".shp")));
            QCOMPARE(listed()[i].outcome, rows[i].outcome);
            continue;
        }
        QCOMPARE(HeaderType(path("out/" + names[i])), *korvel::ShapeTypeCode(targets[i].toStdString()));
        QCOMPARE(listed()[i].outcome, kDone);
    }
    QCOMPARE(box()->Summary(), QStringLiteral("正常終了 %1ファイル、失敗 0ファイル、変換不要 %2ファイル")
                                   .arg(names.size() - leftAlone.size())
                                   .arg(leftAlone.size()));
    QCOMPARE(part<QLabel>("Summary")->text(), box()->Summary());
}

void BatchTest::sourcesThatCannotBeOpened() {
    makeSet("good", SHPT_ARCZ, 3);
    fixture::WriteBytes(path("broken.shp"), "not a shape file");
    fixture::WriteBytes(path("broken.shx"), "not an index");
    fixture::WriteBytes(path("table.dbf"), "x"); // a table without shapes
    makeSet("notable", SHPT_ARCZ, 2);
    QVERIFY(QFile::remove(path("notable.dbf")));
    // A header whose type has no name (9), in both files.
    makeSet("unnamed", SHPT_ARCZ, 2);
    for (const char* extension : {".shp", ".shx"}) {
        QFile file(path("unnamed") + extension);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(32));
        QCOMPARE(file.write(QByteArray("\x09\0\0\0", 4)), qint64(4));
    }
    makeSet("noindex", SHPT_ARCZ, 2);
    QVERIFY(QFile::remove(path("noindex.shx")));
    QVERIFY(QDir(dir_->path()).mkdir("out"));
    openBatch({path("broken.shp"), path("good.shp"), path("table.dbf"), path("gone.shp"), path("notable.shp"),
               path("unnamed.shp"), path("noindex.shp")});

    // Marked when listed, with the reason, before anything runs.
    const std::vector<ListedRow> rows = listed();
    QCOMPARE(rows.size(), std::size_t(7));
    QVERIFY2(rows[0].outcome.startsWith(QStringLiteral("開けません")), qPrintable(rows[0].outcome));
    QVERIFY(rows[0].target.isEmpty() && rows[0].type.isEmpty());
    QCOMPARE(rows[1].type, QStringLiteral("SHPT_ARCZ"));
    QCOMPARE(rows[2].outcome, QStringLiteral("ファイルがありません"));
    QCOMPARE(rows[3].outcome, QStringLiteral("ファイルがありません"));
    QCOMPARE(rows[4].outcome, QStringLiteral("属性テーブル（.dbf）がありません"));
    QCOMPARE(rows[4].target, QString());
    QCOMPARE(rows[5].outcome, QStringLiteral("シェープタイプ 9 には名前がなく、変換先のタイプがありません"));
    QVERIFY2(rows[6].outcome.startsWith(QStringLiteral("開けません")), qPrintable(rows[6].outcome));
    for (int r : {0, 4, 5, 6})
        QVERIFY(!(model().flags(model().index(r, BatchModel::kTarget)) & Qt::ItemIsEditable));

    // 変換実行 skips them.
    setOutput(path("out"));
    QVERIFY(runBatch());
    QCOMPARE(FilesIn(path("out")), (QStringList{"good.dbf", "good.shp", "good.shx"}));
    QCOMPARE(outcomes()[1], kDone);
    for (int r : {0, 2, 3, 4, 5, 6})
        QCOMPARE(outcomes()[r], rows[std::size_t(r)].outcome);
    QCOMPARE(box()->Summary(), QStringLiteral("正常終了 1ファイル、失敗 0ファイル、未変換 6ファイル"));
}

// A set's table gone between the listing and its turn: the conversion throws, and
// the row says which file failed in the same sentence as the window and
// korvel-convert, the other sets going on.
void BatchTest::aFileErrorDuringTheBatchIsSaidInWords() {
    makeSet("a", SHPT_ARCZ, 1);
    makeSet("b", SHPT_ARCZ, 1);
    QVERIFY(QDir(dir_->path()).mkdir("out"));
    openBatch({path("a.shp"), path("b.shp")});
    QVERIFY(QFile::remove(path("a.dbf")));
    setOutput(path("out"));
    QVERIFY(runBatch());
    QCOMPARE(outcomes()[0], "「" + path("a.dbf") + "」が見つかりません。");
    QCOMPARE(outcomes()[1], kDone);
    QCOMPARE(FilesIn(path("out")), (QStringList{"b.dbf", "b.shp", "b.shx"}));
}

// The first three cases are faults of the folder itself, so no row is marked. In the last two the
// fault lies in certain rows, and these must carry the message too.
void BatchTest::refusedBeforeWriting_data() {
    QTest::addColumn<QString>("output"); // in the fixture folder; "" none
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("message");      // a part of the message box's text
    QTest::addColumn<QList<int>>("rowsNamed"); // rows whose outcome tells the clash

    QTest::newRow("no output folder") << "" << QStringList{"src/a.shp"} << "出力フォルダを指定してください"
                                      << QList<int>{};
    QTest::newRow("missing output folder")
        << "none" << QStringList{"src/a.shp"} << "none」: フォルダがありません" << QList<int>{};
    QTest::newRow("output is a file") << "src/a.dbf" << QStringList{"src/a.shp"} << ": フォルダではありません"
                                      << QList<int>{};
    // Each output would get the name of its own source, src/a.shp onto src/a.shp, so both rows are
    // named.
    QTest::newRow("output is the sources' folder")
        << "src" << QStringList{"src/a.shp", "src/b.shp"} << "を上書きします" << QList<int>{0, 1};
    // src/a and other/a would both be written to out/a. Only the later row, 2, is marked; the
    // first keeps its claim to the name.
    QTest::newRow("two sets of one name")
        << "out" << QStringList{"src/a.shp", "src/b.shp", "other/a.shp"} << "は同じ名前" << QList<int>{2};
}

void BatchTest::refusedBeforeWriting() {
    QFETCH(QString, output);
    QFETCH(QStringList, sources);
    QFETCH(QString, message);
    QFETCH(QList<int>, rowsNamed);
    makeSet("src/a", SHPT_ARCZ, 1);
    makeSet("src/b", SHPT_ARCZ, 1);
    makeSet("other/a", SHPT_POINTZ, 1);
    QVERIFY(QDir().mkpath(path("out")));
    const auto before = Contents(path("src"));
    QStringList named;
    for (const QString& name : sources)
        named << path(name);
    openBatch(named);
    setOutput(output.isEmpty() ? QString() : path(output));

    MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(runBatch());
    QVERIFY(MessageBox::lastShown());
    QVERIFY2(MessageBox::lastShown()->text.contains(message), qPrintable(MessageBox::lastShown()->text));
    QCOMPARE(MessageBox::lastShown()->caption, kTitle);
    // Nothing written anywhere.
    QVERIFY(Contents(path("src")) == before);
    QCOMPARE(FilesIn(path("out")), QStringList{});
    QCOMPARE(box()->Summary(), QString());
    for (int r = 0; r < model().rowCount(); ++r)
        QCOMPARE(outcomes()[r].contains(message), rowsNamed.contains(r));
}

void BatchTest::existingTargetsAskOnce_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("replaced") << true;
    QTest::newRow("kept") << false;
}

void BatchTest::existingTargetsAskOnce() {
    QFETCH(bool, replace);
    for (const char* name : {"src/a", "src/b", "src/c"})
        makeSet(name, SHPT_ARCZ, 2);
    QVERIFY(QDir().mkpath(path("out")));
    makeSet("out/a", SHPT_ARCZ, 5);
    makeSet("out/c", SHPT_ARCZ, 5);
    fixture::WriteBytes(path("out/c.qix"), "index of the old data");
    const auto before = Contents(path("out"));
    openBatch({path("src")});
    setOutput(path("out"));

    // One question for the whole batch; a second box would be left unanswered.
    MessageBox::setNextAnswer(replace ? QMessageBox::Yes : QMessageBox::No);
    QVERIFY(runBatch());
    // Asked as the main window asks: いいえ for Enter alone, a full-width question mark.
    QCOMPARE(MessageBox::lastShown()->buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(MessageBox::lastShown()->defaultButton, QMessageBox::No);
    QCOMPARE(MessageBox::lastShown()->text,
             QStringLiteral("「%1」ほか 1 件の出力ファイルは既に存在します。すべて置き換えますか？")
                 .arg(QDir::toNativeSeparators(path("out/a.shp"))));
    if (!replace) {
        QVERIFY(Contents(path("out")) == before);
        QCOMPARE(box()->Summary(), QString());
        return;
    }
    QCOMPARE(FilesIn(path("out")),
             (QStringList{"a.dbf", "a.shp", "a.shx", "b.dbf", "b.shp", "b.shx", "c.dbf", "c.shp", "c.shx"}));
    for (const char* name : {"out/a", "out/b", "out/c"})
        QCOMPARE(fixture::ReadShapes(path(name))->records.size(), std::size_t(2));
    QCOMPARE(box()->Summary(), QStringLiteral("正常終了 3ファイル、失敗 0ファイル"));
}

void BatchTest::stopOrCloseDuringBatch_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("中止") << "stop";
    QTest::newRow("the box's close box") << "close box";
    QTest::newRow("閉じる in the box") << "close button";
    QTest::newRow("the main window's close box") << "close window";
}

void BatchTest::stopOrCloseDuringBatch() {
    QFETCH(QString, how);
    // Five sets; the third, the only one of seven records, is stopped in.
    const QStringList names{"s1", "s2", "s3", "s4", "s5"};
    for (int i = 0; i < names.size(); ++i)
        makeSet("src/" + names[i], SHPT_POINTZ, i == 2 ? 7 : 3);
    QVERIFY(QDir().mkpath(path("out")));
    makeSet("out/s3", SHPT_POINT, 2); // the earlier target of the set stopped in
    const QByteArray earlier = fixture::ReadBytes(path("out/s3.shp"));
    openBatch({path("src")});
    setOutput(path("out"));
    MessageBox::setNextAnswer(QMessageBox::Yes); // s3 is replaced

    ConversionGate gate([](int, int total) { return total == 7; });
    QSignalSpy finished(box(), &BatchBox::batchFinished);
    QTest::mouseClick(part<QPushButton>("Run"), Qt::LeftButton);
    QTRY_VERIFY(gate.holding());
    QVERIFY(box()->isRunning());
    // The window catches up with the worker, which is held. The two small sets
    // before it wait for their shared commit: not ended, nothing in place yet.
    QTRY_VERIFY(part<QLabel>("CurrentText")->text().startsWith(QStringLiteral("現在のファイル: s3.shp（")));
    QCOMPARE(outcomes().mid(0, 3), QStringList(3, QStringLiteral("変換中…")));
    for (const char* name : {"out/s1.shp", "out/s2.shp"})
        QVERIFY2(!QFile::exists(path(name)), name);
    // Progress of the whole batch (their records count) and of the set under way.
    QVERIFY2(part<QLabel>("OverallText")->text().startsWith(QStringLiteral("全体: 0 / 5 ファイル（")),
             qPrintable(part<QLabel>("OverallText")->text()));
    QVERIFY(part<QProgressBar>("Overall")->value() > 0);
    QVERIFY(part<QProgressBar>("Overall")->value() < part<QProgressBar>("Overall")->maximum());
    // Meanwhile the box takes no new work and the main window starts none.
    QVERIFY(!part<QPushButton>("Run")->isEnabled());
    QVERIFY(!(model().flags(model().index(0, BatchModel::kTarget)) & Qt::ItemIsEditable));
    browseSource(path("src/s1.shp"));
    QCOMPARE(edit1()->text(), QString());
    QTest::mouseClick(part<QPushButton>("Run"), Qt::LeftButton);

    if (how == "stop")
        QTest::mouseClick(part<QPushButton>("Stop"), Qt::LeftButton);
    else if (how == "close box")
        CloseThroughWindowSystem(box());
    else if (how == "close button")
        QTest::mouseClick(part<QPushButton>("Close"), Qt::LeftButton);
    else
        CloseThroughWindowSystem(form_.get());
    // Nothing closes before the running set is put back.
    QVERIFY(box()->isVisible());
    QVERIFY(form_->isVisible());
    gate.release();
    QVERIFY(finished.wait(30000));

    // The sets that waited were committed all the same.
    QCOMPARE(box()->isVisible(), how == "stop");
    QCOMPARE(form_->isVisible(), how != "close window");
    const QStringList ended = outcomes();
    QCOMPARE(ended.mid(0, 2), (QStringList{kDone, kDone}));
    QVERIFY2(ended[2].contains(QStringLiteral("中止")), qPrintable(ended[2]));
    QCOMPARE(ended.mid(3), QStringList(2, QStringLiteral("中止したため変換していません")));
    QCOMPARE(box()->Summary(), QStringLiteral("中止しました。正常終了 2ファイル、失敗 0ファイル、未変換 3ファイル"));
    // The bars show what was done: two sets and their records, not a full bar.
    QCOMPARE(part<QLabel>("OverallText")->text(), QStringLiteral("全体: 2 / 5 ファイル（6 / 19 件）"));
    QVERIFY(part<QProgressBar>("Overall")->value() < part<QProgressBar>("Overall")->maximum() / 2);
    // The sets converted stay; the one stopped in is as it was; no later one started.
    QCOMPARE(FilesIn(path("out")),
             (QStringList{"s1.dbf", "s1.shp", "s1.shx", "s2.dbf", "s2.shp", "s2.shx", "s3.dbf", "s3.shp", "s3.shx"}));
    QCOMPARE(fixture::ReadBytes(path("out/s3.shp")), earlier);
    QCOMPARE(HeaderType(path("out/s1")), SHPT_POINT);
}

void BatchTest::sameBytesAsKorvelConvert_data() {
    QTest::addColumn<QString>("rule");  // korvel-convert's --rule; "" none
    QTest::addColumn<QString>("shown"); // the box's rule
    QTest::addColumn<QString>("summary");
    QTest::newRow("each set's first target") << ""
                                             << "一覧の先頭: 2次元のライン・ポイント（ポリゴンもラインに）"
                                             << "正常終了 9ファイル、失敗 0ファイル";
    QTest::newRow("2-D, a plain polygon left alone") << "2d"
                                                     << "2次元へ（種類はそのまま）"
                                                     << "正常終了 8ファイル、失敗 0ファイル、変換不要 1ファイル";
}

void BatchTest::sameBytesAsKorvelConvert() {
    QFETCH(QString, rule);
    QFETCH(QString, shown);
    QFETCH(QString, summary);
    // A mixed folder, each set by the rule, as korvel-convert writes it (without
    // --type or --rule: each set's first target); sidecars travel, spatial
    // indexes do not.
    const struct {
        const char* name;
        int type;
        int records;
    } sets[] = {{"wells", SHPT_POINTZ, 4},
                {"roads", SHPT_ARCM, 3},
                {"lakes", SHPT_POLYGONZ, 5},
                {"houses", SHPT_MULTIPATCH, 2},
                {"trees", SHPT_MULTIPOINTM, 6},
                {"河川", SHPT_ARCZ, 3},
                {"parks", SHPT_POLYGON, 2},
                // Dotted names beside the names they would be cut to.
                {"roads.v2", SHPT_MULTIPOINTZ, 2},
                {"河川.2024", SHPT_POINTM, 1}};
    QStringList given;
    std::vector<std::string> args{"--into", korvel::ToFileName(path("cli")), "--quiet"};
    if (!rule.isEmpty())
        args.insert(args.end(), {"--rule", rule.toStdString()});
    for (const auto& set : sets) {
        makeSet(QStringLiteral("src/") + QString::fromUtf8(set.name), set.type, set.records);
        args.push_back(korvel::ToFileName(path(QStringLiteral("src/") + QString::fromUtf8(set.name) + ".shp")));
    }
    fixture::WriteBytes(path("src/wells.prj"), "GEOGCS[\"JGD2011\"]");
    fixture::WriteBytes(path("src/roads.cpg"), "UTF-8");
    fixture::WriteBytes(path("src/lakes.qix"), "index");
    QVERIFY(QDir().mkpath(path("box")));
    QVERIFY(QDir().mkpath(path("cli")));

    const korvel::test::Finished cli = korvel::test::RunConvert(args);
    QCOMPARE(cli.exitCode, 0);

    openBatch({path("src")});
    QCOMPARE(model().rowCount(), int(std::size(sets)));
    chooseRule(shown);
    setOutput(path("box"));
    QVERIFY(runBatch());
    QCOMPARE(box()->Summary(), summary);

    const auto written = Contents(path("box"));
    QCOMPARE(written.size(), std::size_t((rule.isEmpty() ? 9 : 8) * 3 + 2));
    QCOMPARE(HeaderType(path("box/roads.v2")), int(SHPT_MULTIPOINT));
    QCOMPARE(HeaderType(path("box/河川.2024")), int(SHPT_POINT));
    QCOMPARE(HeaderType(path("box/roads")), int(SHPT_ARC));
    QVERIFY(written.count("wells.prj") && written.count("roads.cpg"));
    QCOMPARE(FilesIn(path("box")), FilesIn(path("cli")));
    for (const auto& [name, bytes] : written)
        QVERIFY2(bytes == fixture::ReadBytes(path("cli/" + name)), qPrintable(name));
}

void BatchTest::outputFolderAndRuleRemembered() {
    makeSet("src/a", SHPT_ARCZ, 1);
    QVERIFY(QDir().mkpath(path("out")));
    openBatch({path("src/a.shp")});
    chooseRule(QStringLiteral("M値付きへ（種類はそのまま）"));
    part<QCheckBox>("Subfolders")->setChecked(true);
    waitListed();
    setOutput(path("out"));
    QVERIFY(runBatch());
    QCOMPARE(HeaderType(path("out/a")), SHPT_ARCM);

    // The next run of the program: a new window and box, the same settings.
    form_.reset();
    form_ = std::make_unique<TKorvelF>();
    form_->show();
    openBatch();
    QCOMPARE(part<QLineEdit>("OutputFolder")->text(), path("out"));
    QCOMPARE(part<QComboBox>("Rule")->currentText(), QStringLiteral("M値付きへ（種類はそのまま）"));
    QVERIFY(part<QCheckBox>("Subfolders")->isChecked());
    // A set added takes the rule.
    openBatch({path("src/a.shp")});
    QCOMPARE(listed()[0].target, QStringLiteral("SHPT_ARCM"));
}

void BatchTest::targetPickedInItsRow() {
    makeSet("src/a", SHPT_ARCZ, 2);
    makeSet("src/b", SHPT_ARCZ, 2);
    QVERIFY(QDir().mkpath(path("out")));
    openBatch({path("src/a.shp"), path("src/b.shp")});
    chooseRule(QStringLiteral("2次元へ（種類はそのまま）"));
    // Picked in the row's own list, through the table.
    auto pick = [this](int row, int entry) {
        const QModelIndex index = model().index(row, BatchModel::kTarget);
        table()->setCurrentIndex(index);
        table()->edit(index);
        auto* editor = table()->findChild<QComboBox*>(QStringLiteral("TargetEditor"));
        QVERIFY(editor);
        QCOMPARE(editor->count(), 3);
        editor->setCurrentIndex(entry);
        emit editor->activated(entry);
        QTRY_VERIFY(!table()->findChild<QComboBox*>(QStringLiteral("TargetEditor")));
    };
    pick(0, 2);
    pick(1, 1);
    QCOMPARE(listed()[0].target, QStringLiteral("SHPT_ARCM"));
    QCOMPARE(cell(0, BatchModel::kTarget), QStringLiteral("SHPT_ARCM（ライン・M値）"));
    QCOMPARE(listed()[1].outcome, kSame);

    setOutput(path("out"));
    QVERIFY(runBatch());
    QCOMPARE(HeaderType(path("out/a")), SHPT_ARCM);
    QVERIFY(!QFileInfo::exists(path("out/b.shp")));
    QCOMPARE(box()->Summary(), QStringLiteral("正常終了 1ファイル、失敗 0ファイル、未変換 1ファイル"));
}

void BatchTest::ruleWithoutATargetConvertsNothing() {
    // A null set's list holds only its own type: 2次元へ has nothing for it.
    makeSet("src/empty", SHPT_NULL, 2);
    makeSet("src/roads", SHPT_ARCZ, 2);
    QVERIFY(QDir().mkpath(path("out")));
    openBatch({path("src")});
    chooseRule(QStringLiteral("2次元へ（種類はそのまま）"));
    QCOMPARE(listed()[0].outcome,
             QStringLiteral("「2次元へ（種類はそのまま）」に当たる変換先が SHPT_NULL の一覧にありません"));
    setOutput(path("out"));
    QVERIFY(runBatch());
    QCOMPARE(FilesIn(path("out")), (QStringList{"roads.dbf", "roads.shp", "roads.shx"}));
    QCOMPARE(listed()[0].outcome,
             QStringLiteral("「2次元へ（種類はそのまま）」に当たる変換先が SHPT_NULL の一覧にありません"));
    QCOMPARE(box()->Summary(), QStringLiteral("正常終了 1ファイル、失敗 0ファイル、未変換 1ファイル"));
}

void BatchTest::escapeClosesAndSubfoldersListAgain() {
    makeSet("src/a", SHPT_ARCZ, 1);
    makeSet("src/sub/b", SHPT_ARCZ, 1);
    korvel::UserSettings()->setValue(korvel::settings::kBatchSubfolders, false);
    openBatch({path("src")});
    QCOMPARE(sources(), QStringList{path("src/a.shp")});
    // The folder the rows share is shown once, above them.
    QCOMPARE(part<QLabel>("SourceFolder")->text(), QStringLiteral("入力フォルダ: ") + path("src") + QDir::separator());
    QCOMPARE(cell(0, BatchModel::kFile), QStringLiteral("a.shp"));

    // Toggled: the folder is listed again, now with what is below it, and back.
    part<QCheckBox>("Subfolders")->setChecked(true);
    waitListed();
    QCOMPARE(sources(), (QStringList{path("src/a.shp"), path("src/sub/b.shp")}));
    QCOMPARE(cell(1, BatchModel::kFile), QDir::toNativeSeparators("sub/b.shp"));
    part<QCheckBox>("Subfolders")->setChecked(false);
    waitListed();
    QCOMPARE(sources(), QStringList{path("src/a.shp")});

    // Esc closes the box when no batch runs.
    QTest::keyClick(table(), Qt::Key_Escape);
    QVERIFY(!box()->isVisible());
}

void BatchTest::afterTheRun() {
    makeSet("src/川,道", SHPT_ARCZ, 3);
    makeSet("src/wells", SHPT_POINT, 2); // left alone under 2次元へ
    fixture::WriteBytes(path("src/broken.shp"), "x");
    fixture::WriteBytes(path("src/broken.shx"), "x");
    QVERIFY(QDir().mkpath(path("out")));
    openBatch({path("src")});
    chooseRule(QStringLiteral("2次元へ（種類はそのまま）"));
    setOutput(path("out"));
    QVERIFY(runBatch());
    const QString summary = QStringLiteral("正常終了 1ファイル、失敗 0ファイル、変換不要 1ファイル、未変換 1ファイル");
    QCOMPARE(box()->Summary(), summary);

    // 出力フォルダを開く: the system's file manager, through QDesktopServices.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QTest::mouseClick(part<QPushButton>("OpenOutput"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(QDir(path("out")).absolutePath())});

    // 実行ログを保存…: a UTF-8 CSV with a BOM, one record per row and the sum.
    korvel::FileDialog::instance().setNextFileName(path("log.csv"));
    QTest::mouseClick(part<QPushButton>("SaveLog"), Qt::LeftButton);
    const QByteArray saved = fixture::ReadBytes(path("log.csv"));
    QVERIFY(saved.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(saved.mid(3));
    const QList<QStringList> records = CsvRecords(text);
    QCOMPARE(records.size(), 5);
    QCOMPARE(records[0], (QStringList{"入力ファイル", "入力のタイプ", "レコード数", "出力ファイル", "変換後のタイプ",
                                      "結果", "時間（秒）", "実行ログ"}));
    const QStringList broken = records[1];
    QCOMPARE(broken[0], path("src/broken.shp"));
    QVERIFY2(broken[5].startsWith(QStringLiteral("開けません")), qPrintable(broken[5]));
    const QStringList river = records[3];
    QCOMPARE(river.mid(0, 6),
             (QStringList{path("src/川,道.shp"), "SHPT_ARCZ", "3", path("out/川,道.shp"), "SHPT_ARC", kDone}));
    QVERIFY(river[6].toDouble() >= 0 && !river[6].isEmpty());
    QCOMPARE(river[7], QStringLiteral("処理中..3件\n正常終了"));
    const QStringList wells = records[2];
    QCOMPARE(wells.mid(0, 6), (QStringList{path("src/wells.shp"), "SHPT_POINT", "2", "", "SHPT_POINT",
                                           "変換不要（既に SHPT_POINT（ポイント） です）"}));
    QCOMPARE(records[4].mid(0, 6), (QStringList{"合計", "", "", "", "", summary}));
    // 実行ログをコピー carries the same.
    QTest::mouseClick(part<QPushButton>("CopyLog"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
}

void BatchTest::aLongNameLeavesTheTypesInSight() {
    // A delivery's names are long: one of them must not push the types, where a
    // target is picked, out of the list's sight.
    const QString folder = QStringLiteral("国土数値情報_行政区域データ_令和五年度版_北海道地方_市区町村界");
    makeSet(QStringLiteral("src/") + folder + QStringLiteral("/N03-23_01_230101_北海道_行政区域_市区町村界"),
            SHPT_POLYGONZ, 2);
    makeSet("src/roads", SHPT_ARCZ, 2);
    korvel::UserSettings()->setValue(korvel::settings::kBatchSubfolders, true);
    openBatch({path("src")});
    QCOMPARE(model().rowCount(), 2);
    const int sight = table()->viewport()->width();
    for (int column : {int(BatchModel::kSourceType), int(BatchModel::kTarget)})
        QVERIFY2(table()->columnViewportPosition(column) + table()->columnWidth(column) <= sight,
                 qPrintable(QStringLiteral("column %1 ends at %2 of %3")
                                .arg(column)
                                .arg(table()->columnViewportPosition(column) + table()->columnWidth(column))
                                .arg(sight)));
    // The name itself is there whole, for its tip and the line under the table.
    const int row = cell(0, BatchModel::kFile).contains(folder) ? 0 : 1;
    QVERIFY(model().index(row, BatchModel::kFile).data(Qt::ToolTipRole).toString().contains(folder));
}

void BatchTest::aFolderWithoutSetsIsSaidSo_data() {
    QTest::addColumn<bool>("setBelow"); // a set in a folder below it
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QString>("said"); // after the folder's name; empty: nothing said
    const QString none = QStringLiteral("」にはシェープファイルがありません");
    QTest::newRow("empty") << false << false << none;
    // Not a wrong "nothing there" alone when the sets are a level down: how to list them.
    QTest::newRow("sets below it") << true << false
                                   << none +
                                          QStringLiteral(
                                              "。サブフォルダの中のファイルは「サブフォルダも含める」で一覧にします");
    QTest::newRow("sets below it, listed") << true << true << QString();
}

void BatchTest::aFolderWithoutSetsIsSaidSo() {
    QFETCH(bool, setBelow);
    QFETCH(bool, subfolders);
    QFETCH(QString, said);
    QVERIFY(QDir().mkpath(path("納品")));
    if (setBelow)
        makeSet("納品/01_北海道/河川", SHPT_ARCZ, 2);
    korvel::UserSettings()->setValue(korvel::settings::kBatchSubfolders, subfolders);
    MessageBox::reset();
    if (!said.isEmpty())
        MessageBox::setNextAnswer(QMessageBox::Ok);
    openBatch({path("納品")});
    QCOMPARE(model().rowCount(), setBelow && subfolders ? 1 : 0);
    if (said.isEmpty()) {
        QVERIFY(!MessageBox::lastShown());
        return;
    }
    QVERIFY(MessageBox::lastShown());
    QCOMPARE(MessageBox::lastShown()->text, QStringLiteral("「") + path("納品") + said);
}

void BatchTest::nameSuffix_data() {
    QTest::addColumn<QString>("output"); // in the fixture folder
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("message"); // a part of the refusal; "" written
    QTest::newRow("written with the suffix") << "out"
                                             << "_2D"
                                             << "";
    // a_2D would replace the batch's own source a_2D.
    QTest::newRow("clash with a source") << "src"
                                         << "_2D"
                                         << "を上書きします";
    QTest::newRow("not a name's end") << "out"
                                      << "/x"
                                      << "出力名の末尾: ";
}

void BatchTest::nameSuffix() {
    QFETCH(QString, output);
    QFETCH(QString, suffix);
    QFETCH(QString, message);
    makeSet("src/a", SHPT_ARCZ, 2);
    makeSet("src/a_2D", SHPT_ARCZ, 2);
    QVERIFY(QDir().mkpath(path("out")));
    const auto before = Contents(path("src"));
    openBatch({path("src")});
    setOutput(path(output));
    part<QLineEdit>("Suffix")->setText(suffix);
    // The output column shows the names to be written.
    if (message.isEmpty())
        QCOMPARE(cell(0, BatchModel::kOutput), "a" + suffix + ".shp");

    MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(runBatch());
    if (!message.isEmpty()) {
        QVERIFY(MessageBox::lastShown());
        QVERIFY2(MessageBox::lastShown()->text.contains(message), qPrintable(MessageBox::lastShown()->text));
        QVERIFY(Contents(path("src")) == before);
        QCOMPARE(FilesIn(path("out")), QStringList{});
        return;
    }
    QCOMPARE(FilesIn(path("out")),
             (QStringList{"a_2D.dbf", "a_2D.shp", "a_2D.shx", "a_2D_2D.dbf", "a_2D_2D.shp", "a_2D_2D.shx"}));
    QCOMPARE(HeaderType(path("out/a_2D")), SHPT_ARC);
    // Kept for the next run.
    QCOMPARE(korvel::UserSettings()->value(korvel::settings::kBatchSuffix).toString(), suffix);
}

// Supplies main() with the application object that the widgets need. The .moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(BatchTest)
#include "BatchTest.moc"
