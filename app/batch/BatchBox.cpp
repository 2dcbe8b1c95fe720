#include "batch/BatchBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "ConvertShapeFile.h"
#include "FileErrorText.h"
#include "KorvelU.h"
#include "ShapeTypes.h"
#include "batch/BatchPlan.h"
#include "conversion/BackgroundConversion.h"
#include "dialogs/AboutBox.h"
#include "dialogs/FileDialog.h"
#include "dialogs/MessageBox.h"
#include "platform/NativeText.h"
#include "shapefile/PathExtension.h"
#include "shell/Application.h"
#include "shell/ButtonKeys.h"
#include "shell/FileDrops.h"
#include "shell/Settings.h"

namespace korvel {

namespace {

enum Column { kSourceColumn, kTypeColumn, kTargetColumn, kOutcomeColumn, kColumns };

// The rule as kept in the settings: the command line's name (Korvel 0.1 kept
// "plain" for 2次元へ).
std::optional<batch::Rule> RuleOfSetting(const QString& key) {
    return batch::RuleByKey(key == QLatin1String("plain") ? std::string("2d") : key.toStdString());
}

QString Grouped(long long value) { return QLocale(QLocale::Japanese, QLocale::Japan).toString(value); }

QString UnrepresentableName() {
    return QStringLiteral("名前に、このシステムの文字コードで表せない文字が含まれているため、扱えません");
}

QString ErrorTextOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const std::optional<std::string> text = FileErrorText(e);
        return text ? FromUtf8(*text) : QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("変換できませんでした");
    }
}

// What a set's run log ends with: its last line, and for a failure the line
// naming the file before the line saying why.
QString OutcomeOf(const QStringList& log) {
    if (log.isEmpty())
        return QStringLiteral("変換できませんでした");
    const QString& last = log.back();
    if (log.size() >= 2 && log[log.size() - 2].startsWith(QStringLiteral("..")) && !last.startsWith(u'.'))
        return log[log.size() - 2] + u' ' + last;
    return last;
}

} // namespace

struct BatchBox::Row {
    QString shown;    // the name as listed
    std::string base; // empty when the name names no set
    std::string key;  // one key per set (see batch::SetKey)
    QString problem;  // why the set is not converted; empty: it can be
    QString sourceType;
    int records = 0;
    QComboBox* target = nullptr;
    QString note;           // what the rule or the choice means for the row
    bool leftAlone = false; // already of the rule's target: not converted
    QStringList log;
};

BatchBox::BatchBox(std::function<bool()> busyElsewhere, QWidget* parent)
    : QWidget(parent, Qt::Window), busyElsewhere_(std::move(busyElsewhere)) {
    setWindowTitle(QStringLiteral("一括変換"));
    setObjectName(QStringLiteral("BatchBox"));
    setFont(UiFont());
    setWindowIcon(ApplicationIcon());
    ClickButtonsOnEnter(this);
    CloseOnEscape(this, [this] { return running_; });

    auto* ruleLabel = new QLabel(QStringLiteral("変換後のタイプ（すべての行）:"), this);
    rule_ = new QComboBox(this);
    rule_->setObjectName(QStringLiteral("Rule"));
    for (const batch::RuleName& entry : batch::Rules())
        rule_->addItem(FromUtf8(entry.text), int(entry.rule));
    subfolders_ = new QCheckBox(QStringLiteral("サブフォルダも含める"), this);
    subfolders_->setObjectName(QStringLiteral("Subfolders"));

    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("Sets"));
    table_->setHorizontalHeaderLabels({QStringLiteral("入力ファイル"), QStringLiteral("入力のタイプ"),
                                       QStringLiteral("変換後のタイプ"), QStringLiteral("結果")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
    table_->setWordWrap(false);
    // A long name keeps its end, the file's own name; an outcome its reason.
    table_->setTextElideMode(Qt::ElideLeft);
    table_->horizontalHeader()->setSectionResizeMode(kSourceColumn, QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(kSourceColumn, 260);
    table_->setColumnWidth(kTypeColumn, 120);
    table_->setColumnWidth(kTargetColumn, 130);
    // Files dropped on the list come to the box.
    table_->setAcceptDrops(false);

    addFiles_ = new QPushButton(QStringLiteral("ファイルを追加…"), this);
    addFolder_ = new QPushButton(QStringLiteral("フォルダを追加…"), this);
    remove_ = new QPushButton(QStringLiteral("削除"), this);
    copyLog_ = new QPushButton(QStringLiteral("実行ログをコピー"), this);
    addFiles_->setObjectName(QStringLiteral("AddFiles"));
    addFolder_->setObjectName(QStringLiteral("AddFolder"));
    remove_->setObjectName(QStringLiteral("Remove"));
    copyLog_->setObjectName(QStringLiteral("CopyLog"));

    auto* outputLabel = new QLabel(QStringLiteral("出力フォルダ:"), this);
    output_ = new QLineEdit(this);
    output_->setObjectName(QStringLiteral("OutputFolder"));
    browseOutput_ = new QPushButton(QStringLiteral("参照…"), this);
    browseOutput_->setObjectName(QStringLiteral("BrowseOutput"));

    overallText_ = new QLabel(QStringLiteral("全体"), this);
    overall_ = new QProgressBar(this);
    overall_->setObjectName(QStringLiteral("Overall"));
    currentText_ = new QLabel(QStringLiteral("現在のファイル"), this);
    current_ = new QProgressBar(this);
    current_->setObjectName(QStringLiteral("Current"));
    for (QProgressBar* bar : {overall_, current_}) {
        bar->setRange(0, 10000);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("Summary"));
    overallText_->setObjectName(QStringLiteral("OverallText"));
    currentText_->setObjectName(QStringLiteral("CurrentText"));

    run_ = new QPushButton(QStringLiteral("変換実行"), this);
    stop_ = new QPushButton(QStringLiteral("中止"), this);
    close_ = new QPushButton(QStringLiteral("閉じる"), this);
    run_->setObjectName(QStringLiteral("Run"));
    stop_->setObjectName(QStringLiteral("Stop"));
    close_->setObjectName(QStringLiteral("Close"));
    stop_->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(ruleLabel);
    top->addWidget(rule_);
    top->addStretch();
    top->addWidget(subfolders_);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(addFiles_);
    listButtons->addWidget(addFolder_);
    listButtons->addWidget(remove_);
    listButtons->addStretch();
    listButtons->addWidget(copyLog_);
    auto* output = new QHBoxLayout;
    output->addWidget(outputLabel);
    output->addWidget(output_, 1);
    output->addWidget(browseOutput_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(summary_, 1);
    bottom->addWidget(run_);
    bottom->addWidget(stop_);
    bottom->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    layout->addLayout(listButtons);
    layout->addLayout(output);
    layout->addWidget(overallText_);
    layout->addWidget(overall_);
    layout->addWidget(currentText_);
    layout->addWidget(current_);
    layout->addLayout(bottom);
    resize(720, 480);

    connect(rule_, &QComboBox::activated, this, &BatchBox::RuleChosen);
    connect(addFiles_, &QPushButton::clicked, this, &BatchBox::BrowseFiles);
    connect(addFolder_, &QPushButton::clicked, this, &BatchBox::BrowseFolder);
    connect(remove_, &QPushButton::clicked, this, &BatchBox::RemoveSelected);
    connect(copyLog_, &QPushButton::clicked, this, &BatchBox::CopyRunLog);
    connect(browseOutput_, &QPushButton::clicked, this, [this] {
        if (running_)
            return;
        QString start = output_->text();
        if (start.isEmpty() || !QFileInfo(start).isDir())
            start = rows_.empty() ? QString() : QFileInfo(rows_.front()->shown).absolutePath();
        const QString chosen = FileDialog::instance().getExistingDirectory(this, start);
        if (!chosen.isEmpty())
            output_->setText(QDir::toNativeSeparators(chosen));
    });
    connect(run_, &QPushButton::clicked, this, &BatchBox::Run);
    connect(stop_, &QPushButton::clicked, this, &BatchBox::Stop);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    // The Delete key in the list removes its selected rows.
    table_->installEventFilter(this);

    setAcceptDrops(true);

    const std::unique_ptr<QSettings> settings = UserSettings();
    output_->setText(settings->value(settings::kBatchOutputFolder).toString());
    if (const auto rule = RuleOfSetting(settings->value(settings::kBatchRule).toString()))
        rule_->setCurrentIndex(rule_->findData(int(*rule)));
    subfolders_->setChecked(settings->value(settings::kBatchSubfolders, false).toBool());
}

BatchBox::~BatchBox() {
    // A set still converting is stopped and its worker joined before the rows go.
    stopping_ = true;
    conversion_.reset();
}

void BatchBox::AddPaths(const QStringList& paths) {
    if (running_ || busyElsewhere_())
        return;
    QStringList empty;
    QString unreadable;
    setUpdatesEnabled(false);
    for (const QString& given : paths) {
        // A full name, as the dialogs give: rows and targets do not depend on the
        // working directory.
        const QString path = QDir::current().absoluteFilePath(given);
        if (!IsFaithfulFileName(path) || !QFileInfo(path).isDir()) {
            AddSet(path);
            continue;
        }
        std::string error;
        const std::vector<std::string> files = batch::ShapeFilesIn(ToFileName(path), subfolders_->isChecked(), error);
        if (files.empty() && error.empty())
            empty << path;
        if (!error.empty() && unreadable.isEmpty())
            unreadable = FromUtf8(error);
        for (const std::string& file : files)
            AddSet(FromFileName(file));
    }
    setUpdatesEnabled(true);
    if (!unreadable.isEmpty())
        MessageBox::show(this, QMessageBox::NoIcon, unreadable);
    else if (!empty.isEmpty())
        MessageBox::show(this, QMessageBox::NoIcon,
                         QStringLiteral("「%1」にはシェープファイルがありません。").arg(empty.front()));
}

void BatchBox::AddSet(const QString& shown) {
    auto row = std::make_unique<Row>();
    row->shown = QDir::toNativeSeparators(shown);
    if (!IsFaithfulFileName(shown)) {
        row->key = ToUtf8(shown);
        row->problem = UnrepresentableName();
    } else {
        const std::string name = ToFileName(shown);
        row->key = batch::SetKey(ChosenBaseName(name));
        std::string error;
        if (const std::optional<std::string> base = batch::SourceBase(name, error)) {
            row->base = *base;
        } else {
            // The row names the file already: the reason alone.
            const std::string prefix = name + ": ";
            row->problem = FromUtf8(error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error);
        }
    }
    for (const std::unique_ptr<Row>& listed : rows_)
        if (listed->key == row->key)
            return;

    QStringList targets;
    if (!row->base.empty()) {
        const batch::Inspection inspection = batch::Inspect(row->base);
        if (!inspection.opened) {
            row->problem = QStringLiteral("開けません") +
                           (inspection.reason.empty() ? QString() : u'。' + FromUtf8(inspection.reason));
        } else if (inspection.type.empty() || inspection.targets.empty()) {
            row->problem = QStringLiteral("シェープタイプに名前がなく、変換先のタイプがありません");
        } else {
            row->sourceType = FromUtf8(inspection.type);
            row->records = inspection.recordCount;
            for (const std::string& target : inspection.targets)
                targets << FromUtf8(target);
        }
    }

    const int index = table_->rowCount();
    table_->insertRow(index);
    auto* source = new QTableWidgetItem(row->shown);
    source->setToolTip(row->shown);
    table_->setItem(index, kSourceColumn, source);
    table_->setItem(index, kTypeColumn, new QTableWidgetItem(row->sourceType));
    table_->setItem(index, kOutcomeColumn, new QTableWidgetItem());
    if (!targets.isEmpty()) {
        row->target = new QComboBox;
        row->target->addItems(targets);
        table_->setCellWidget(index, kTargetColumn, row->target);
        Row* self = row.get();
        // A choice of the row's own: the rule no longer speaks for it.
        connect(row->target, &QComboBox::activated, this, [this, self] {
            self->leftAlone = false;
            self->note = self->target->currentText() == self->sourceType
                             ? QStringLiteral("変換前と変換後のタイプの指定が同じです")
                             : QString();
            SetOutcome(*self, self->note);
        });
    } else {
        table_->setItem(index, kTargetColumn, new QTableWidgetItem());
    }
    rows_.push_back(std::move(row));
    Row& added = *rows_.back();
    if (added.target)
        ApplyRule(added);
    else
        SetOutcome(added, added.problem);
}

batch::Rule BatchBox::CurrentRule() const { return batch::Rule(rule_->currentData().toInt()); }

void BatchBox::ApplyRule(Row& row) {
    const batch::RuleChoice choice = batch::ChooseByRule(ToUtf8(row.sourceType), CurrentRule());
    row.leftAlone = choice.kind == batch::RuleChoice::Kind::LeftAlone;
    if (choice.kind == batch::RuleChoice::Kind::Convert || row.leftAlone)
        row.target->setCurrentText(FromUtf8(choice.target));
    row.note = FromUtf8(choice.reason);
    SetOutcome(row, row.note);
}

void BatchBox::RuleChosen(int) {
    if (running_)
        return;
    for (const std::unique_ptr<Row>& row : rows_)
        if (row->target)
            ApplyRule(*row);
}

void BatchBox::SetOutcome(Row& row, const QString& text) {
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.get() == &row; });
    if (it == rows_.end())
        return;
    QTableWidgetItem* item = table_->item(int(it - rows_.begin()), kOutcomeColumn);
    item->setText(text);
    item->setToolTip(text);
}

void BatchBox::RemoveSelected() {
    if (running_)
        return;
    std::set<int, std::greater<>> selected;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        selected.insert(index.row());
    for (int index : selected) {
        table_->removeRow(index);
        rows_.erase(rows_.begin() + index);
    }
}

void BatchBox::BrowseFiles() {
    if (running_)
        return;
    const QString start = rows_.empty() ? QString() : QFileInfo(rows_.back()->shown).absolutePath();
    const QStringList chosen = FileDialog::instance().getOpenFileNames(this, TKorvelF::kShapeFileFilter, start);
    if (!chosen.isEmpty())
        AddPaths(chosen);
}

void BatchBox::BrowseFolder() {
    if (running_)
        return;
    const QString start = rows_.empty() ? QString() : QFileInfo(rows_.back()->shown).absolutePath();
    const QString chosen = FileDialog::instance().getExistingDirectory(this, start);
    if (!chosen.isEmpty())
        AddPaths({chosen});
}

QString BatchBox::RunLogText() const {
    QStringList blocks;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = *rows_[i];
        QStringList lines{row.shown};
        if (!row.log.isEmpty())
            lines << row.log;
        else if (const QTableWidgetItem* outcome = table_->item(int(i), kOutcomeColumn);
                 outcome && !outcome->text().isEmpty())
            lines << outcome->text();
        blocks << lines.join(u'\n');
    }
    return blocks.isEmpty() ? QString() : blocks.join(QStringLiteral("\n\n")) + u'\n';
}

void BatchBox::CopyRunLog() { QGuiApplication::clipboard()->setText(RunLogText()); }

QString BatchBox::Summary() const { return summaryText_; }

void BatchBox::Run() {
    if (running_ || busyElsewhere_())
        return;
    const QString folder = output_->text();
    if (folder.isEmpty()) {
        MessageBox::show(this, QMessageBox::NoIcon, QStringLiteral("出力フォルダを指定してください"));
        return;
    }
    if (!IsFaithfulFileName(folder)) {
        MessageBox::show(this, QMessageBox::NoIcon, QStringLiteral("出力フォルダの") + UnrepresentableName());
        return;
    }
    const std::string into = ToFileName(QDir::current().absoluteFilePath(folder));
    if (const std::optional<std::string> problem = batch::OutputFolderProblem(into)) {
        MessageBox::show(this, QMessageBox::NoIcon,
                         QStringLiteral("出力フォルダ「%1」: %2").arg(folder, FromUtf8(*problem)));
        return;
    }

    // Every set is checked before the first is written, as korvel-convert --into
    // checks them.
    std::vector<Job> jobs;
    std::vector<batch::PlannedSet> planned;
    for (const std::unique_ptr<Row>& row : rows_) {
        if (!row->problem.isEmpty() || !row->target || row->leftAlone)
            continue;
        std::string error;
        const std::optional<std::int32_t> code =
            batch::TargetCode(ToUtf8(row->sourceType), ToUtf8(row->target->currentText()), error);
        if (!code) {
            row->note = FromUtf8(error);
            SetOutcome(*row, row->note);
            continue;
        }
        jobs.push_back({row.get(), batch::TargetIn(into, row->base), *code});
        planned.push_back({ToUtf8(row->shown), row->base, jobs.back().targetBase});
    }
    if (jobs.empty()) {
        MessageBox::show(this, QMessageBox::NoIcon, QStringLiteral("変換できるファイルがありません"));
        return;
    }
    const std::vector<batch::Clash> clashes = batch::TargetClashes(planned);
    if (!clashes.empty()) {
        std::map<Row*, QStringList> byRow;
        QStringList messages;
        for (const batch::Clash& clash : clashes) {
            byRow[jobs[clash.set].row] << FromUtf8(clash.message);
            messages << FromUtf8(clash.message);
        }
        for (auto& [row, lines] : byRow)
            SetOutcome(*row, lines.join(u' '));
        const int shown = 5;
        QString text = QStringLiteral("次の理由で変換できません。何も書き込んでいません。\n\n") +
                       messages.mid(0, shown).join(u'\n');
        if (messages.size() > shown)
            text += QStringLiteral("\nほか %1 件").arg(messages.size() - shown);
        MessageBox::show(this, QMessageBox::NoIcon, text);
        return;
    }
    QStringList existing;
    for (const Job& job : jobs)
        if (const std::vector<std::string> files = batch::ExistingTargetFiles(job.targetBase); !files.empty())
            existing << QDir::toNativeSeparators(FromFileName(files.front()));
    if (!existing.isEmpty()) {
        const QString question =
            existing.size() == 1
                ? QStringLiteral("「%1」は既に存在します。置き換えますか?").arg(existing.front())
                : QStringLiteral("「%1」ほか %2 件の出力ファイルは既に存在します。すべて置き換えますか?")
                      .arg(existing.front())
                      .arg(existing.size() - 1);
        if (MessageBox::show(this, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return;
    }

    const std::unique_ptr<QSettings> settings = UserSettings();
    settings->setValue(settings::kBatchOutputFolder, folder);
    settings->setValue(settings::kBatchRule, QLatin1String(batch::NameOf(CurrentRule()).key));
    settings->setValue(settings::kBatchSubfolders, subfolders_->isChecked());

    jobs_ = std::move(jobs);
    next_ = 0;
    done_ = failed_ = notConverted_ = leftAlone_ = 0;
    for (const std::unique_ptr<Row>& row : rows_)
        if (row->problem.isEmpty() && row->target && row->leftAlone)
            ++leftAlone_;
    weightDone_ = 0;
    weightTotal_ = 0;
    recordsDone_ = 0;
    recordsTotal_ = 0;
    for (const Job& job : jobs_) {
        weightTotal_ += job.row->records + 1.0;
        recordsTotal_ += job.row->records;
        job.row->log.clear();
        SetOutcome(*job.row, QString());
    }
    summaryText_.clear();
    summary_->clear();
    running_ = true;
    stopping_ = false;
    Lock(true);
    StartBatch();
}

void BatchBox::Stop() {
    if (!running_)
        return;
    stopping_ = true;
    stop_->setEnabled(false);
    if (conversion_)
        conversion_->cancel();
}

void BatchBox::StartBatch() {
    std::vector<BackgroundConversion::Set> sets;
    sets.reserve(jobs_.size());
    for (const Job& job : jobs_)
        sets.push_back({job.row->base, job.targetBase, job.code});
    // One worker for the whole batch: a set starts as soon as the one before it has
    // ended, without waiting for this thread.
    conversion_ = std::make_unique<BackgroundConversion>(std::move(sets));
    // Queued: the worker sends these; they arrive here in the order it sent them.
    connect(
        conversion_.get(), &BackgroundConversion::logged, this,
        [this](const QString& line) {
            if (next_ < jobs_.size())
                jobs_[next_].row->log << line;
        },
        Qt::QueuedConnection);
    connect(conversion_.get(), &BackgroundConversion::progressed, this, &BatchBox::ShowProgress, Qt::QueuedConnection);
    connect(conversion_.get(), &BackgroundConversion::setStarted, this, &BatchBox::SetStarted, Qt::QueuedConnection);
    connect(conversion_.get(), &BackgroundConversion::setEnded, this, &BatchBox::SetEnded, Qt::QueuedConnection);
    connect(conversion_.get(), &BackgroundConversion::finished, this, &BatchBox::WorkerEnded, Qt::QueuedConnection);
    try {
        conversion_->start();
    } catch (const std::exception& e) {
        // No thread to be had: nothing runs.
        conversion_.reset();
        Row& row = *jobs_.front().row;
        row.log << QString::fromLocal8Bit(e.what());
        SetOutcome(row, row.log.back());
        ++failed_;
        next_ = 1;
        BatchEnded();
    }
}

void BatchBox::SetStarted(int index) {
    next_ = std::size_t(index);
    Row* row = jobs_[next_].row;
    SetOutcome(*row, QStringLiteral("変換中…"));
    const auto at = std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.get() == row; });
    table_->scrollToItem(table_->item(int(at - rows_.begin()), kSourceColumn));
    ShowProgress(0, row->records);
}

void BatchBox::SetEnded(int index) {
    Row& row = *jobs_[std::size_t(index)].row;
    const std::exception_ptr error = conversion_->errorOf(index);
    if (error)
        row.log << ErrorTextOf(error);
    const QString outcome = error ? row.log.back() : OutcomeOf(row.log);
    SetOutcome(row, outcome);
    if (!error && !row.log.isEmpty() && row.log.back() == FromUtf8(kDoneLine))
        ++done_;
    else if (stopping_ && !error)
        ++notConverted_; // stopped: the set is as it was
    else
        ++failed_;
    weightDone_ += row.records + 1.0;
    recordsDone_ += row.records;
    next_ = std::size_t(index) + 1;
    ShowProgress(0, 0);
}

void BatchBox::WorkerEnded() {
    conversion_->join();
    conversion_.reset();
    BatchEnded();
}

void BatchBox::ShowProgress(int done, int total) {
    if (!running_)
        return;
    const double overall = weightTotal_ > 0 ? (weightDone_ + done) / weightTotal_ : 1.0;
    overall_->setValue(int(std::min(1.0, overall) * overall_->maximum()));
    overallText_->setText(QStringLiteral("全体: %1 / %2 ファイル（%3 / %4 件）")
                              .arg(Grouped(static_cast<long long>(next_)),
                                   Grouped(static_cast<long long>(jobs_.size())), Grouped(recordsDone_ + done),
                                   Grouped(recordsTotal_)));
    if (next_ < jobs_.size()) {
        const Row& row = *jobs_[next_].row;
        current_->setValue(total > 0 ? int(double(done) / total * current_->maximum()) : 0);
        currentText_->setText(QStringLiteral("現在のファイル: %1（%2 / %3 件）")
                                  .arg(QFileInfo(row.shown).fileName(), Grouped(done), Grouped(total)));
    }
}

void BatchBox::BatchEnded() {
    for (std::size_t i = next_; i < jobs_.size(); ++i) {
        SetOutcome(*jobs_[i].row, QStringLiteral("中止したため変換していません"));
        ++notConverted_;
    }
    notConverted_ += int(rows_.size() - jobs_.size()) - leftAlone_;
    const bool stopped = stopping_;
    summaryText_ = QStringLiteral("正常終了 %1件、失敗 %2件").arg(done_).arg(failed_);
    if (leftAlone_ > 0)
        summaryText_ += QStringLiteral("、変換不要 %1件").arg(leftAlone_);
    if (notConverted_ > 0)
        summaryText_ += QStringLiteral("、未変換 %1件").arg(notConverted_);
    if (stopped)
        summaryText_ = QStringLiteral("中止しました。") + summaryText_;
    summary_->setText(summaryText_);
    if (!stopped) {
        current_->setValue(current_->maximum());
        overall_->setValue(overall_->maximum());
    }
    overallText_->setText(QStringLiteral("全体: %1 / %2 ファイル（%3 / %4 件）")
                              .arg(Grouped(static_cast<long long>(next_)),
                                   Grouped(static_cast<long long>(jobs_.size())), Grouped(recordsDone_),
                                   Grouped(recordsTotal_)));
    jobs_.clear();
    next_ = 0;
    running_ = false;
    stopping_ = false;
    Lock(false);
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        close();
    }
    emit batchFinished();
}

void BatchBox::Lock(bool running) {
    for (QWidget* control : std::initializer_list<QWidget*>{rule_, subfolders_, addFiles_, addFolder_, remove_, output_,
                                                            browseOutput_, run_})
        control->setEnabled(!running);
    for (const std::unique_ptr<Row>& row : rows_)
        if (row->target)
            row->target->setEnabled(!running);
    stop_->setEnabled(running);
}

void BatchBox::closeEvent(QCloseEvent* event) {
    if (running_) {
        // Stopped like 中止; the box closes once the running set is put back.
        Stop();
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool BatchBox::HandleDrop(QDropEvent* event) {
    event->ignore();
    if (running_ || busyElsewhere_())
        return true;
    const QStringList paths = DroppedFoldersAndSets(*event->mimeData());
    const Qt::DropAction action = FileDropAction(event->possibleActions());
    if (paths.isEmpty() || action == Qt::IgnoreAction)
        return true;
    event->setDropAction(action);
    event->accept();
    if (event->type() == QEvent::Drop)
        AddPaths(paths);
    return true;
}

bool BatchBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Delete)) {
        RemoveSelected();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BatchBox::dragEnterEvent(QDragEnterEvent* event) { HandleDrop(event); }

void BatchBox::dragMoveEvent(QDragMoveEvent* event) { HandleDrop(event); }

void BatchBox::dropEvent(QDropEvent* event) { HandleDrop(event); }

} // namespace korvel
