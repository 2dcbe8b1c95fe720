// The batch box's parts without the box: the run's accounting (how each set
// ended, the counts, the sum), and the list's model as views and the delegate
// use it.

#include "WindowTest.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <shapefil.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "ShapeFixtures.h"
#include "batch/BatchListing.h"
#include "batch/BatchModel.h"
#include "batch/BatchPlan.h"
#include "batch/BatchRun.h"
#include "commit/FileSteps.h"
#include "conversion/BackgroundConversion.h"
#include "platform/NativeText.h"

using namespace window_test;
using korvel::BatchModel;
using korvel::BatchRun;
using korvel::BatchSet;
using korvel::SetResult;

class BatchRunTest : public WindowTest {
    Q_OBJECT

private slots:
    void stopAfterSomeSets_data();
    void stopAfterSomeSets();
    void setsEndedWhileStoppingCountAsTheyEnded();
    void setsSharingACommit_data();
    void setsSharingACommit();
    void failedStart();
    void modelAndDelegate();
    void listingInOrderLeavingOutWhatIsKnown();
    void listingStopped();

private:
    // A set of `records` point records with its table, in the fixture folder.
    std::string makeSet(const QString& name, int records, int type = SHPT_POINTZ) {
        fixture::WriteShapes(path(name), type, records);
        fixture::WriteAttributes(path(name), records);
        return korvel::ToFileName(path(name));
    }
    BatchRun::Job job(const QString& name, int records) {
        return {makeSet("src/" + name, records), korvel::ToFileName(path("out/" + name)), SHPT_POINT, records};
    }
    void makeFolders() {
        QVERIFY(QDir().mkpath(path("src")));
        QVERIFY(QDir().mkpath(path("out")));
    }
    // Until `done`, without handling this thread's events: what the worker sends
    // meanwhile waits in the queue.
    template <typename Done>
    static bool WaitWithoutEvents(Done done) {
        for (int i = 0; i < 3000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }
};

void BatchRunTest::stopAfterSomeSets_data() {
    QTest::addColumn<int>("converted"); // sets ended before 中止
    QTest::newRow("none") << 0;
    QTest::newRow("two of five") << 2;
    QTest::newRow("all but the last") << 4;
}

void BatchRunTest::stopAfterSomeSets() {
    QFETCH(int, converted);
    makeFolders();
    std::vector<BatchRun::Job> jobs;
    for (int i = 0; i < 5; ++i)
        jobs.push_back(job(QStringLiteral("s%1").arg(i), 3 + i)); // each its own count
    BatchRun run(jobs);
    QCOMPARE(run.recordsTotal(), 3 + 4 + 5 + 6 + 7);

    // Held in the first report of the set after the converted ones.
    ConversionGate gate([converted](int, int total) { return total == 3 + converted; });
    QSignalSpy ended(&run, &BatchRun::setEnded);
    QSignalSpy finished(&run, &BatchRun::finished);
    run.start();
    QVERIFY(run.isRunning());
    QTRY_VERIFY(gate.holding());
    QTRY_COMPARE(run.current(), std::size_t(converted));
    // The sets before it wait for their shared commit: none has ended, none is in
    // place, and the bar counts their records.
    QCOMPARE(ended.size(), 0);
    QCOMPARE(run.setsEnded(), 0);
    int recordsWaiting = 0;
    for (int i = 0; i < converted; ++i) {
        QCOMPARE(run.state(std::size_t(i)).result, SetResult::Running);
        QVERIFY(!QFile::exists(path(QStringLiteral("out/s%1.shp").arg(i))));
        recordsWaiting += 3 + i;
    }
    QCOMPARE(run.recordsDone(), recordsWaiting + run.state(std::size_t(converted)).done);
    run.stop();
    QVERIFY(run.isStopping());
    gate.release();
    QVERIFY(finished.wait(30000));

    QVERIFY(!run.isRunning());
    const korvel::BatchCounts& counts = run.counts();
    QCOMPARE(counts.done, converted);
    QCOMPARE(counts.failed, 0);
    QCOMPARE(counts.notRun, 5 - converted);
    QVERIFY(counts.stopped);
    QCOMPARE(korvel::SummaryText(counts),
             QStringLiteral("中止しました。正常終了 %1ファイル、失敗 0ファイル、未変換 %2ファイル")
                 .arg(converted)
                 .arg(5 - converted));
    // The sets waiting were committed and ended; so did the set stopped in (put
    // back); the later ones never started.
    QCOMPARE(ended.size(), converted + 1);
    QCOMPARE(run.state(std::size_t(converted)).result, SetResult::Stopped);
    for (int i = converted + 1; i < 5; ++i) {
        QCOMPARE(run.state(std::size_t(i)).result, SetResult::NotRun);
        QCOMPARE(run.state(std::size_t(i)).outcome, QStringLiteral("中止したため変換していません"));
    }
    // After 中止 the whole shows what was done, not a full bar.
    int recordsWritten = 0;
    for (int i = 0; i < converted; ++i) {
        QCOMPARE(run.state(std::size_t(i)).result, SetResult::Done);
        QVERIFY(run.state(std::size_t(i)).seconds >= 0);
        recordsWritten += 3 + i;
    }
    QCOMPARE(run.recordsDone(), recordsWritten);
    QCOMPARE(run.fraction(), double(recordsWritten + converted) / (25 + 5));
    QStringList written = FilesIn(path("out"));
    QCOMPARE(written.size(), converted * 3);
}

void BatchRunTest::setsEndedWhileStoppingCountAsTheyEnded() {
    makeFolders();
    std::vector<BatchRun::Job> jobs{job("whole", 3), job("cut", 4), job("blocked", 5), job("held", 7), job("later", 3)};
    // The last record of "cut" runs past the end of its file: it is written empty,
    // and the set ends with the line that says so.
    QFile cut(path("src/cut.shp"));
    QVERIFY(cut.resize(cut.size() - 8));
    // A folder under the name "blocked" is to be written as: its own failure line.
    QVERIFY(QDir().mkpath(path("out/blocked.shp")));

    BatchRun run(jobs);
    ConversionGate gate([](int, int total) { return total == 7; });
    QSignalSpy finished(&run, &BatchRun::finished);
    run.start();
    // The first three end on the worker while their news waits here; 中止 comes
    // before any of it is read.
    QVERIFY(WaitWithoutEvents([&] { return gate.holding(); }));
    QCOMPARE(run.setsEnded(), 0);
    run.stop();
    gate.release();
    QVERIFY(finished.wait(30000));

    QCOMPARE(run.state(0).result, SetResult::Done);
    QCOMPARE(run.state(0).outcome, QStringLiteral("正常終了"));
    QCOMPARE(run.state(1).result, SetResult::DoneNoted);
    QCOMPARE(run.state(1).outcome, QStringLiteral("終了: 読み込めないレコード 1 件を空のレコードにしました"));
    QCOMPARE(run.state(2).result, SetResult::Failed);
    // The line naming the target, why, and what became of it.
    QVERIFY2(run.state(2).outcome.startsWith(QStringLiteral("..cannot write ")) &&
                 run.state(2).outcome.endsWith(QStringLiteral("フォルダです。 出力ファイルは作成していません")),
             qPrintable(run.state(2).outcome));
    QCOMPARE(run.state(3).result, SetResult::Stopped);
    QCOMPARE(run.state(4).result, SetResult::NotRun);
    QCOMPARE(korvel::SummaryText(run.counts()),
             QStringLiteral(
                 "中止しました。正常終了 1ファイル、空のレコードあり 1ファイル、失敗 1ファイル、未変換 2ファイル"));
    QCOMPARE(run.recordsDone(), 3 + 4);
    for (const char* name : {"out/whole", "out/cut"})
        QVERIFY2(fixture::ReadShapes(path(name)), name);
}

void BatchRunTest::setsSharingACommit_data() {
    QTest::addColumn<QString>("middle");        // what becomes of the third of five sets
    QTest::addColumn<QList<int>>("endedEarly"); // sets ended while the fifth is under way
    QTest::addColumn<QString>("middleOutcome"); // how its row's outcome starts
    QTest::newRow("cannot be opened") << "unreadable" << QList<int>{2} << "..cannot open ";
    QTest::newRow("its move fails in the commit") << "move fails" << QList<int>{} << "..cannot write ";
    // Larger than a group takes: the sets before it commit first, it commits alone.
    QTest::newRow("large, committed alone") << "large" << QList<int>{0, 1, 2} << "正常終了";
}

// Small sets wait for one commit; each row gets its own lines and its own end,
// when that set's last line is there.
void BatchRunTest::setsSharingACommit() {
    QFETCH(QString, middle);
    QFETCH(QList<int>, endedEarly);
    QFETCH(QString, middleOutcome);
    makeFolders();
    const int middleRecords = middle == "large" ? 10001 : 7;
    std::vector<BatchRun::Job> jobs{job("a", 3), job("b", 4), job("m", middleRecords), job("c", 5), job("d", 6)};
    if (middle == "unreadable") {
        QFile shape(path("src/m.shp"));
        QVERIFY(shape.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(shape.write("not a shape file") > 0);
    }
    // The middle set's earlier target, there before the run.
    makeSet("out/m", 2, SHPT_POINT);
    const QByteArray earlier = fixture::ReadBytes(path("out/m.shp"));
    const std::string middleShape = jobs[2].targetBase + ".shp";
    korvel::SetFileStepHook([&](const korvel::FileStep& step) {
        if (middle == "move fails" && step.kind == korvel::FileStepKind::Replace && step.to == middleShape)
            return std::make_error_code(std::errc::io_error);
        return std::error_code();
    });
    struct NoHookAfter {
        ~NoHookAfter() { korvel::SetFileStepHook(nullptr); }
    } noHookAfter;

    BatchRun run(jobs);
    ConversionGate gate([](int, int total) { return total == 6; });
    QList<int> ended;
    connect(&run, &BatchRun::setEnded, this, [&](int index) { ended << index; });
    QSignalSpy finished(&run, &BatchRun::finished);
    run.start();
    QTRY_VERIFY(gate.holding());
    QTRY_COMPARE(run.current(), std::size_t(4));
    QCOMPARE(ended, endedEarly);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(run.state(std::size_t(i)).result == SetResult::Running, !endedEarly.contains(i));
    gate.release();
    QVERIFY(finished.wait(30000));

    // Every set ended once; the sets that waited after the early ones.
    std::sort(ended.begin(), ended.end());
    QCOMPARE(ended, (QList<int>{0, 1, 2, 3, 4}));
    // Each row has its own lines: its count, then its end.
    const int counts[] = {3, 4, middleRecords, 5, 6};
    const char* names[] = {"a", "b", "m", "c", "d"};
    for (int i : {0, 1, 3, 4}) {
        const BatchRun::SetState& state = run.state(std::size_t(i));
        QCOMPARE(state.result, SetResult::Done);
        QCOMPARE(state.log, (QStringList{QStringLiteral("処理中..%1件").arg(counts[i]), QStringLiteral("正常終了")}));
        QCOMPARE(fixture::ReadShapes(path(QStringLiteral("out/") + names[i]))->records.size(), std::size_t(counts[i]));
    }
    const BatchRun::SetState& m = run.state(2);
    QVERIFY2(m.outcome.startsWith(middleOutcome), qPrintable(m.outcome));
    if (middle == "large") {
        QCOMPARE(m.log, (QStringList{QStringLiteral("処理中..10001件"), QStringLiteral("正常終了")}));
        QCOMPARE(fixture::ReadShapes(path("out/m"))->records.size(), std::size_t(10001));
        QCOMPARE(korvel::SummaryText(run.counts()), QStringLiteral("正常終了 5ファイル、失敗 0ファイル"));
        QCOMPARE(run.recordsDone(), 3 + 4 + 10001 + 5 + 6);
    } else {
        QCOMPARE(m.result, SetResult::Failed);
        // Its earlier target as it was.
        QCOMPARE(fixture::ReadBytes(path("out/m.shp")), earlier);
        QCOMPARE(korvel::SummaryText(run.counts()), QStringLiteral("正常終了 4ファイル、失敗 1ファイル"));
        QCOMPARE(run.recordsDone(), 3 + 4 + 5 + 6);
    }
    QCOMPARE(run.fraction(), 1.0);
    QVERIFY(!FilesIn(path("out")).join(u' ').contains(QStringLiteral("~korvel")));
}

void BatchRunTest::failedStart() {
    makeFolders();
    BatchRun run({job("a", 3), job("b", 3), job("c", 3)});
    korvel::BackgroundConversion::failNextStart("no thread");
    QSignalSpy finished(&run, &BatchRun::finished);
    run.start();
    // Sent afterwards, as for a run that started.
    QCOMPARE(finished.size(), 0);
    QVERIFY(finished.wait(5000));
    QVERIFY(!run.isRunning());
    QCOMPARE(run.state(0).result, SetResult::Failed);
    QVERIFY2(run.state(0).outcome.contains(QStringLiteral("no thread")), qPrintable(run.state(0).outcome));
    QCOMPARE(korvel::SummaryText(run.counts()), QStringLiteral("正常終了 0ファイル、失敗 1ファイル、未変換 2ファイル"));
    QCOMPARE(FilesIn(path("out")), QStringList{});
}

void BatchRunTest::modelAndDelegate() {
    BatchModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy folder(&model, &BatchModel::folderChanged);

    auto set = [](const QString& shown, const QString& type, const QStringList& targets) {
        BatchSet s;
        s.shown = shown;
        s.key = korvel::ToUtf8(shown);
        s.base = "x";
        s.opened = !type.isEmpty();
        s.sourceType = type;
        s.targets = targets;
        s.target = targets.isEmpty() ? QString() : targets.front();
        s.records = 1234567;
        s.size = 2048 * 1024;
        return s;
    };
    const QString root = QDir::toNativeSeparators(QStringLiteral("/data/survey/"));
    std::vector<BatchSet> sets;
    sets.push_back(set(root + "roads.shp", "SHPT_ARCZ", {"SHPT_ARC", "SHPT_ARCZ", "SHPT_ARCM"}));
    sets.push_back(
        set(root + QDir::toNativeSeparators("sub/lakes.shp"), "SHPT_POLYGONZ", {"SHPT_ARC", "SHPT_POLYGON"}));
    sets.push_back(set(root + "broken.shp", "", {}));
    sets.back().problem = QStringLiteral("開けません");
    model.append(std::move(sets));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), int(BatchModel::kColumns));
    // The folder they share is shown once; the rows name what is below it.
    QCOMPARE(model.folder(), root);
    QCOMPARE(folder.size(), 1);
    auto text = [&](int row, int column, int role = Qt::DisplayRole) {
        return model.index(row, column).data(role).toString();
    };
    QCOMPARE(text(0, BatchModel::kFile), QStringLiteral("roads.shp"));
    QCOMPARE(text(1, BatchModel::kFile), QDir::toNativeSeparators("sub/lakes.shp"));
    QCOMPARE(text(1, BatchModel::kFile, Qt::ToolTipRole), root + QDir::toNativeSeparators("sub/lakes.shp"));
    QCOMPARE(text(0, BatchModel::kSourceType), QStringLiteral("SHPT_ARCZ（ライン・Z値）"));
    QCOMPARE(text(0, BatchModel::kTarget), QStringLiteral("SHPT_ARC（ライン）"));
    QCOMPARE(text(0, BatchModel::kRecords), QStringLiteral("1,234,567"));
    QCOMPARE(text(0, BatchModel::kSize), QStringLiteral("2,048 KB"));
    QCOMPARE(text(2, BatchModel::kResult), QStringLiteral("開けません"));
    QCOMPARE(text(2, BatchModel::kTarget), QString());
    // A screen reader reads a cell with its column's name.
    QCOMPARE(text(0, BatchModel::kSourceType, Qt::AccessibleTextRole),
             QStringLiteral("入力のタイプ: SHPT_ARCZ（ライン・Z値）"));

    // Only the target of a convertible set is edited, and only to an entry of its list.
    QVERIFY(model.flags(model.index(0, BatchModel::kTarget)) & Qt::ItemIsEditable);
    QVERIFY(!(model.flags(model.index(0, BatchModel::kResult)) & Qt::ItemIsEditable));
    QVERIFY(!(model.flags(model.index(2, BatchModel::kTarget)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, BatchModel::kTarget), QStringLiteral("SHPT_POLYGON")));
    QVERIFY(model.setData(model.index(0, BatchModel::kTarget), QStringLiteral("SHPT_ARCZ")));
    QCOMPARE(model.at(0).target, QStringLiteral("SHPT_ARCZ"));
    QCOMPARE(text(0, BatchModel::kResult), korvel::SameTypeNote());
    model.setLocked(true);
    QVERIFY(!(model.flags(model.index(0, BatchModel::kTarget)) & Qt::ItemIsEditable));
    model.setLocked(false);

    // The delegate offers the set's own list and writes the choice back.
    QTableView view;
    view.setModel(&model);
    korvel::TargetDelegate delegate;
    QWidget* editor =
        delegate.createEditor(view.viewport(), QStyleOptionViewItem(), model.index(1, BatchModel::kTarget));
    auto* combo = qobject_cast<QComboBox*>(editor);
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QStringLiteral("SHPT_POLYGON（ポリゴン）"));
    delegate.setEditorData(combo, model.index(1, BatchModel::kTarget));
    QCOMPARE(combo->currentIndex(), 0);
    combo->setCurrentIndex(1);
    delegate.setModelData(combo, &model, model.index(1, BatchModel::kTarget));
    QCOMPARE(model.at(1).target, QStringLiteral("SHPT_POLYGON"));
    delete editor;

    // Rows go; the shared folder follows what is left.
    QVERIFY(model.removeRows(1, 1));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.folder(), root);
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.folder(), QString());
}

void BatchRunTest::listingInOrderLeavingOutWhatIsKnown() {
    QVERIFY(QDir().mkpath(path("src/sub")));
    for (const char* name : {"src/c", "src/a", "src/b", "src/sub/d"})
        makeSet(name, 2);
    QVERIFY(QDir().mkpath(path("empty")));
    // "a" is listed already; "b" is named twice (a folder and its .dbf).
    const std::string known = korvel::batch::SetKey(korvel::ToFileName(path("src/a")));
    korvel::BatchListing listing({path("src"), path("src/b.dbf"), path("empty")}, false, {known});
    QSignalSpy finished(&listing, &korvel::BatchListing::finished);
    std::vector<BatchSet> sets;
    connect(&listing, &korvel::BatchListing::ready, this, [&] {
        for (BatchSet& set : listing.take())
            sets.push_back(std::move(set));
    });
    listing.start();
    QVERIFY(finished.wait(30000));
    for (BatchSet& set : listing.take())
        sets.push_back(std::move(set));
    QStringList shown;
    for (const BatchSet& set : sets)
        shown << set.shown;
    QCOMPARE(shown, (QStringList{path("src/b.shp"), path("src/c.shp")}));
    // Each read as 参照 reads it.
    QCOMPARE(sets[0].sourceType, QStringLiteral("SHPT_POINTZ"));
    QCOMPARE(sets[0].records, 2);
    QVERIFY(sets[0].size > 100);
    QCOMPARE(sets[0].targets, (QStringList{"SHPT_POINT", "SHPT_POINTZ", "SHPT_POINTM"}));
    QCOMPARE(listing.empty(), QStringList{QDir::toNativeSeparators(QDir(path("empty")).absolutePath())});
    QCOMPARE(listing.unreadable(), QString());
}

void BatchRunTest::listingStopped() {
    makeFolders();
    for (int i = 0; i < 20; ++i)
        makeSet(QStringLiteral("src/s%1").arg(i), 1);
    korvel::BatchListing listing({path("src")}, false, {});
    QSignalSpy finished(&listing, &korvel::BatchListing::finished);
    // Stopped before it reads a set: it ends with none.
    listing.stop();
    listing.start();
    QVERIFY(finished.wait(30000));
    QVERIFY(listing.stopped());
    QCOMPARE(listing.take().size(), std::size_t(0));
}

QTEST_MAIN(BatchRunTest)
#include "BatchRunTest.moc"
