/*
 * Converts many sets in one window: added paths become table rows through a BatchListing, a type
 * rule and an output folder give the rows their targets, and a BatchRun converts them while a
 * timer paints the progress. Rows arrive by way of AddPaths, StartListing, TakeListed and
 * ListingEnded. Run checks the rows, asks once before files are replaced and starts the jobs;
 * jobRows_ leads from a job's number back to its row. listing_ and batch_ hold the work under way,
 * one at a time, and Lock sets the controls anew when either comes or goes.
 */
#include "batch/BatchBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <optional>

#include "KorvelU.h"
#include "batch/BatchListing.h"
#include "batch/BatchModel.h"
#include "batch/BatchPlan.h"
#include "batch/BatchRun.h"
#include "dialogs/AboutBox.h"
#include "dialogs/FileDialog.h"
#include "dialogs/MessageBox.h"
#include "platform/NativeText.h"
#include "shapefile/ShapeSet.h"
#include "shell/Application.h"
#include "shell/ButtonKeys.h"
#include "shell/FileDrops.h"
#include "shell/Settings.h"

namespace korvel {

namespace {

// How often progress and changed rows are painted while a batch runs.
constexpr int kPaintMilliseconds = 50;

// The rule as kept in the settings: the command line's name (Korvel 0.1 kept
// "plain" for 2次元へ).
std::optional<batch::Rule> RuleOfSetting(const QString& key) {
    return batch::RuleByKey(key == QLatin1String("plain") ? std::string("2d") : key.toStdString());
}

// Begins with 名前に so that a caller can put the thing's name before it: 出力フォルダの gives 出力フォルダの名前に….
QString UnrepresentableName() {
    return QStringLiteral("名前に、このシステムの文字コードで表せない文字が含まれているため、扱えません");
}

// A field of a comma-separated line, quoted where it must be (Excel's way).
QString CsvField(const QString& text) {
    // Unquoted, a comma would start a new field and a line break a new row. The run-log column
    // needs this, as it holds several lines in one field.
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    // The quotes inside are doubled before the outer pair goes on: a"b becomes "a""b".
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString CsvLine(const QStringList& fields) {
    QStringList quoted;
    for (const QString& field : fields)
        quoted << CsvField(field);
    return quoted.join(u',') + QStringLiteral("\r\n");
}

// A bar's new value, painted with the window's next paint (update()), not at once:
// QProgressBar::setValue repaints synchronously.
void SetBarValue(QProgressBar* bar, int value) {
    // Paint sets the bars at each tick of the timer; an unchanged value costs no repaint.
    if (bar->value() == value)
        return;
    // While updates are off, the repaint inside setValue does nothing.
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true); // schedules the paint
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

BatchBox::BatchBox(std::function<bool()> busyElsewhere, QWidget* parent)
    : QWidget(parent, Qt::Window), busyElsewhere_(std::move(busyElsewhere)) {
    setWindowTitle(QStringLiteral("一括変換"));
    setObjectName(QStringLiteral("BatchBox"));
    setFont(UiFont());
    setWindowIcon(ApplicationIcon());
    ClickButtonsOnEnter(this);
    // Esc closes the box, unless a batch runs: that takes 中止 or 閉じる.
    CloseOnEscape(this, [this] { return isRunning(); });

    auto* ruleLabel = new QLabel(QStringLiteral("変換後のタイプ（すべての行）:"), this);
    rule_ = new QComboBox(this);
    rule_->setObjectName(QStringLiteral("Rule"));
    // The rule travels as the entry's data, and CurrentRule reads it from there, so the texts and
    // their order can change without touching the rest.
    for (const batch::RuleName& entry : batch::Rules())
        rule_->addItem(FromUtf8(entry.text), int(entry.rule));
    ruleLabel->setBuddy(rule_);
    subfolders_ = new QCheckBox(QStringLiteral("サブフォルダも含める"), this);
    subfolders_->setObjectName(QStringLiteral("Subfolders"));

    folder_ = new QLabel(this);
    folder_->setObjectName(QStringLiteral("SourceFolder"));
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    model_ = new BatchModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("Sets"));
    table_->setModel(model_);
    // The view does not take ownership of a delegate; as the table's child it is deleted with the
    // table.
    table_->setItemDelegateForColumn(BatchModel::kTarget, new TargetDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the list for the next control; the arrow keys move within it.
    table_->setTabKeyNavigation(false);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 10);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);
    // Sized to their content once rows are listed, and resizable.
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    // Sized by the rows in sight and a few more, not by thousands.
    header->setResizeContentsPrecision(200);
    // In the order of BatchModel's columns. A column added there needs a width here as well, or
    // the array fills up with 0 for it.
    const int widths[BatchModel::kColumns] = {200, 170, 80, 90, 170, 160, 220, 70};
    for (int column = 0; column < BatchModel::kColumns; ++column)
        table_->setColumnWidth(column, widths[column]);
    // Files dropped on the list come to the box.
    table_->setAcceptDrops(false);

    details_ = new QLabel(this);
    details_->setObjectName(QStringLiteral("Details"));
    details_->setWordWrap(true);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    addFiles_ = Button(QStringLiteral("ファイルを追加…"), "AddFiles", this);
    addFolder_ = Button(QStringLiteral("フォルダを追加…"), "AddFolder", this);
    remove_ = Button(QStringLiteral("削除"), "Remove", this);
    copyLog_ = Button(QStringLiteral("実行ログをコピー"), "CopyLog", this);
    saveLog_ = Button(QStringLiteral("実行ログを保存…"), "SaveLog", this);

    auto* outputLabel = new QLabel(QStringLiteral("出力フォルダ:"), this);
    output_ = new QLineEdit(this);
    output_->setObjectName(QStringLiteral("OutputFolder"));
    outputLabel->setBuddy(output_);
    browseOutput_ = Button(QStringLiteral("参照…"), "BrowseOutput", this);
    auto* suffixLabel = new QLabel(QStringLiteral("出力名の末尾:"), this);
    suffix_ = new QLineEdit(this);
    suffix_->setObjectName(QStringLiteral("Suffix"));
    suffix_->setPlaceholderText(QStringLiteral("例: _2D"));
    suffix_->setMaximumWidth(120);
    suffixLabel->setBuddy(suffix_);
    // Made after the name boxes it sits beside: Tab follows the order widgets are made in.
    openOutput_ = Button(QStringLiteral("出力フォルダを開く"), "OpenOutput", this);

    overallText_ = new QLabel(QStringLiteral("全体"), this);
    overall_ = new QProgressBar(this);
    overall_->setObjectName(QStringLiteral("Overall"));
    currentText_ = new QLabel(QStringLiteral("現在のファイル"), this);
    current_ = new QProgressBar(this);
    current_->setObjectName(QStringLiteral("Current"));
    for (QProgressBar* bar : {overall_, current_}) {
        // Fine steps for long runs: a quarter done is 2500. The values are computed from
        // maximum(), so this is the one place that sets the scale.
        bar->setRange(0, 10000);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("Summary"));
    summary_->setWordWrap(true);
    overallText_->setObjectName(QStringLiteral("OverallText"));
    currentText_->setObjectName(QStringLiteral("CurrentText"));

    runButton_ = Button(QStringLiteral("変換実行"), "Run", this);
    stop_ = Button(QStringLiteral("中止"), "Stop", this);
    close_ = Button(QStringLiteral("閉じる"), "Close", this);
    stop_->setEnabled(false);

    // Names a screen reader speaks for the controls without a label of their own.
    rule_->setAccessibleName(QStringLiteral("変換後のタイプ（すべての行）"));
    table_->setAccessibleName(QStringLiteral("変換するファイルの一覧"));
    output_->setAccessibleName(QStringLiteral("出力フォルダ"));
    suffix_->setAccessibleName(QStringLiteral("出力名の末尾"));
    overall_->setAccessibleName(QStringLiteral("全体の進行状況"));
    current_->setAccessibleName(QStringLiteral("現在のファイルの進行状況"));
    folder_->setAccessibleName(QStringLiteral("入力フォルダ"));
    details_->setAccessibleName(QStringLiteral("選択した行の結果"));
    summary_->setAccessibleName(QStringLiteral("結果の集計"));
    browseOutput_->setAccessibleName(QStringLiteral("出力フォルダを参照"));
    // A button's own text serves as its spoken name, without the … that some of them end in.
    for (QPushButton* button :
         {addFiles_, addFolder_, remove_, copyLog_, saveLog_, openOutput_, runButton_, stop_, close_})
        button->setAccessibleName(button->text().remove(u'…'));
    subfolders_->setAccessibleName(subfolders_->text());
    close_->setToolTip(QStringLiteral("一括変換を閉じます（Esc）"));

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
    listButtons->addWidget(saveLog_);
    auto* output = new QHBoxLayout;
    output->addWidget(outputLabel);
    output->addWidget(output_, 1);
    output->addWidget(browseOutput_);
    output->addWidget(suffixLabel);
    output->addWidget(suffix_);
    output->addWidget(openOutput_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(summary_, 1);
    bottom->addWidget(runButton_);
    bottom->addWidget(stop_);
    bottom->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(folder_);
    layout->addWidget(table_, 1);
    layout->addWidget(details_);
    layout->addLayout(listButtons);
    layout->addLayout(output);
    layout->addWidget(overallText_);
    layout->addWidget(overall_);
    layout->addWidget(currentText_);
    layout->addWidget(current_);
    layout->addLayout(bottom);
    ResizeWithinScreen(*this, {1000, 560});

    paintTimer_ = new QTimer(this);
    paintTimer_->setInterval(kPaintMilliseconds);
    connect(paintTimer_, &QTimer::timeout, this, &BatchBox::Paint);

    // activated comes from the user's choice alone, so setting the stored rule further down does
    // not run RuleChosen.
    connect(rule_, &QComboBox::activated, this, &BatchBox::RuleChosen);
    connect(subfolders_, &QCheckBox::toggled, this, &BatchBox::SubfoldersToggled);
    connect(addFiles_, &QPushButton::clicked, this, &BatchBox::BrowseFiles);
    connect(addFolder_, &QPushButton::clicked, this, &BatchBox::BrowseFolder);
    connect(remove_, &QPushButton::clicked, this, &BatchBox::RemoveSelected);
    connect(copyLog_, &QPushButton::clicked, this, &BatchBox::CopyRunLog);
    connect(saveLog_, &QPushButton::clicked, this, &BatchBox::SaveRunLog);
    connect(openOutput_, &QPushButton::clicked, this, &BatchBox::OpenOutputFolder);
    connect(browseOutput_, &QPushButton::clicked, this, [this] {
        if (isRunning())
            return;
        // Starts in the folder typed so far if it exists, else in the folder of the first listed
        // set, else wherever an empty name leads.
        QString start = output_->text();
        if (start.isEmpty() || !QFileInfo(start).isDir())
            start = model_->size() == 0 ? QString() : QFileInfo(model_->at(0).shown).absolutePath();
        const QString chosen = FileDialog::instance().getExistingDirectory(this, start);
        if (!chosen.isEmpty())
            output_->setText(QDir::toNativeSeparators(chosen));
    });
    // Connected to textChanged, so a folder picked with 参照… updates the output column just as
    // typing does.
    connect(output_, &QLineEdit::textChanged, this, &BatchBox::UpdateOutputs);
    connect(suffix_, &QLineEdit::textChanged, this, &BatchBox::UpdateOutputs);
    connect(runButton_, &QPushButton::clicked, this, &BatchBox::Run);
    connect(stop_, &QPushButton::clicked, this, &BatchBox::Stop);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &BatchBox::ShowDetails);
    // The current row's set in the preview: a double click or Ctrl+P opens it, and an
    // open preview follows the current row. A double click on a target that can be
    // picked opens its list instead: a preview coming to the front would take the
    // focus, and with it the list, away.
    connect(table_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() == BatchModel::kTarget && (index.flags() & Qt::ItemIsEditable))
            return;
        PreviewCurrent(true);
    });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { PreviewCurrent(false); });
    auto* preview = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(preview, &QShortcut::activated, this, [this] { PreviewCurrent(true); });
    // A change in the model may concern the current row, so the text below the table is made
    // again.
    connect(model_, &QAbstractItemModel::dataChanged, this, &BatchBox::ShowDetails);
    connect(model_, &BatchModel::folderChanged, this, [this](const QString& folder) {
        folder_->setText(folder.isEmpty() ? QString() : QStringLiteral("入力フォルダ: ") + folder);
        folder_->setToolTip(folder);
    });
    // The Delete key in the list removes its selected rows.
    table_->installEventFilter(this);

    setAcceptDrops(true);

    const std::unique_ptr<QSettings> settings = UserSettings();
    // Both texts set off UpdateOutputs, which returns at once because no row is listed yet. A
    // first run finds no settings and leaves both boxes empty.
    output_->setText(settings->value(settings::kBatchOutputFolder).toString());
    suffix_->setText(settings->value(settings::kBatchSuffix).toString());
    // With no usable rule in the settings, the list stays on its first entry.
    if (const auto rule = RuleOfSetting(settings->value(settings::kBatchRule).toString()))
        rule_->setCurrentIndex(rule_->findData(int(*rule)));
    {
        // Read, not a change: nothing is listed yet.
        const QSignalBlocker quiet(subfolders_);
        subfolders_->setChecked(settings->value(settings::kBatchSubfolders, false).toBool());
    }
    // With neither a listing nor a batch, this enables the controls and disables 中止.
    Lock();
}

BatchBox::~BatchBox() {
    // A listing or a set still converting is stopped and its thread joined before
    // the rows go.
    listing_.reset();
    batch_.reset();
}

bool BatchBox::isRunning() const { return batch_ && batch_->isRunning(); }

// Paths that come while a batch runs here, or while the owner reports other work, are dropped
// without a message. Paths that come during a listing are queued by StartListing.
void BatchBox::AddPaths(const QStringList& paths) {
    if (isRunning() || busyElsewhere_() || paths.isEmpty())
        return;
    // Kept for as long as the box lives, because SubfoldersToggled lists everything again from
    // here.
    added_ << paths;
    // What is added by hand comes in, even where a row of it was removed before.
    removed_.clear();
    StartListing(paths);
}

void BatchBox::StartListing(const QStringList& paths) {
    if (listing_) {
        // After the listing under way, in order.
        pendingPaths_ << paths;
        return;
    }
    // The keys handed to the listing as known: those of the rows in the table and those of rows
    // removed by hand since the last AddPaths. A key in both goes in once.
    std::set<std::string> known;
    for (int row = 0; row < model_->size(); ++row)
        known.insert(model_->at(row).key);
    for (const std::string& key : removed_)
        known.insert(key);
    listing_ = std::make_unique<BatchListing>(paths, subfolders_->isChecked(), std::move(known));
    // Queued, so the slots run from the event loop and ListingEnded can destroy the listing
    // outside the listing's own signal.
    connect(listing_.get(), &BatchListing::ready, this, &BatchBox::TakeListed, Qt::QueuedConnection);
    connect(listing_.get(), &BatchListing::finished, this, &BatchBox::ListingEnded, Qt::QueuedConnection);
    Lock();
    listing_->start();
}

void BatchBox::TakeListed() {
    // A ready signal still in the queue when its listing is dropped finds nothing to take.
    if (!listing_)
        return;
    std::vector<BatchSet> sets = listing_->take();
    if (sets.empty())
        return;
    // Worked out once for all the sets of this delivery, since it reads and checks the folder box.
    const std::string into = OutputFolder();
    for (BatchSet& set : sets) {
        // A starting value: ApplyRule puts the rule's target in its place, except where the rule
        // has none for this type.
        if (set.convertible())
            set.target = set.targets.front();
        ApplyRule(set);
        PlaceOutput(set, into);
    }
    // Asked before the append changes the answer. Only the first rows to arrive set the current
    // row, so later ones do not move the user's selection; the columns are fitted now and once
    // more when the listing ends.
    const bool first = model_->size() == 0;
    model_->append(std::move(sets));
    if (first) {
        FitColumns();
        table_->setCurrentIndex(model_->index(0, 0));
    }
}

void BatchBox::FitColumns() {
    table_->resizeColumnsToContents();
    // A long name (a delivery's folders, 国土数値情報 names) is shown cut in its
    // middle, whole in its tip and under the table, rather than pushing the types
    // and the result out of sight.
    const int widest = std::max(table_->viewport()->width() / 3, 200);
    // With a viewport 960 wide the limit is 320; with one 450 wide it is 200, as a third, 150, is
    // below the floor. Columns narrower than the limit keep their fitted width.
    for (int column : {int(BatchModel::kFile), int(BatchModel::kOutput)})
        if (table_->columnWidth(column) > widest)
            table_->setColumnWidth(column, widest);
}

void BatchBox::ListingEnded() {
    // Rows that the listing still holds are taken now, before it is dropped.
    TakeListed();
    // These three are copied out because the reset below destroys the listing that holds them.
    const QString unreadable = listing_->unreadable();
    const QStringList empty = listing_->empty();
    const bool stopped = listing_->stopped();
    listing_.reset();
    FitColumns();
    Lock();
    if (!stopped && !pendingPaths_.isEmpty()) {
        // The exchange empties the queue in the same step; paths left in it would be listed again
        // at the end of each listing. The return also puts off listingFinished until no paths
        // wait.
        StartListing(std::exchange(pendingPaths_, {}));
        return;
    }
    // Stopping a listing gives up the paths that waited behind it too.
    pendingPaths_.clear();
    if (!stopped) {
        // One box at most: unreadable paths come before empty folders, and of several empty
        // folders the first is named.
        if (!unreadable.isEmpty())
            MessageBox::show(this, QMessageBox::NoIcon, unreadable);
        else if (!empty.isEmpty())
            MessageBox::show(this, QMessageBox::NoIcon, EmptyFolderText(empty.front()));
    }
    emit listingFinished();
    // A close asked for during the listing was refused by closeEvent; it goes through now that
    // listing_ is gone. The flag is cleared first, so a box opened again does not close after its
    // next work.
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        close();
    }
}

// The hint on subfolders is added only when they were left out and the folder has some; otherwise
// ticking the box would bring nothing.
QString BatchBox::EmptyFolderText(const QString& folder) const {
    QString text = QStringLiteral("「%1」にはシェープファイルがありません").arg(folder);
    // Its sets may be a level down, where a delivery keeps them by area.
    if (!subfolders_->isChecked() && !QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        text += QStringLiteral("。サブフォルダの中のファイルは「サブフォルダも含める」で一覧にします");
    return text;
}

void BatchBox::SubfoldersToggled() {
    if (isRunning() || added_.isEmpty())
        return;
    // Listed again as if added anew: the folders now with or without what is below.
    listing_.reset();
    // The waiting paths are in added_ already, since AddPaths puts them there first; kept here,
    // they would be listed a second time.
    pendingPaths_.clear();
    model_->clear();
    // The rows are built afresh, so targets picked by hand give way to the rule's. removed_ is not
    // cleared: rows taken out by hand are still passed to the listing as known.
    StartListing(added_);
}

// Turns back the int that the constructor stored with the entry; the list must have a current
// entry.
batch::Rule BatchBox::CurrentRule() const { return batch::Rule(rule_->currentData().toInt()); }

// Decides a row's target from its source type and the current rule. A set that cannot be converted
// is left untouched. When the rule offers no target, the old one stays in place and noTarget keeps
// Run from using it.
void BatchBox::ApplyRule(BatchSet& set) const {
    if (!set.convertible())
        return;
    const batch::RuleChoice choice = batch::ChooseByRule(ToUtf8(set.sourceType), CurrentRule());
    set.leftAlone = choice.kind == batch::RuleChoice::Kind::LeftAlone;
    set.noTarget = choice.kind == batch::RuleChoice::Kind::NoTarget;
    if (!set.noTarget)
        set.target = FromUtf8(choice.target);
    set.note = FromUtf8(choice.reason);
    // An earlier result belonged to the earlier target, so the row starts over. A time of -1 means
    // none was measured, and the log's time field then stays empty.
    set.result = SetResult::Waiting;
    set.outcome.clear();
    set.seconds = -1;
}

// Sets all rows, including those whose target was picked by hand. activated is also sent when the
// same entry is chosen again, so that choice brings the rule's targets back.
void BatchBox::RuleChosen(int) {
    if (isRunning())
        return;
    for (int row = 0; row < model_->size(); ++row)
        ApplyRule(model_->edit(row));
    model_->changed(0, model_->size() - 1);
}

// The folder as an absolute name for the core: with /data as the working directory, "out" gives
// /data/out. Empty when the box is empty or its text cannot be encoded unchanged; the output
// column then stays blank, while Run tells the user which of the two it was.
std::string BatchBox::OutputFolder() const {
    const QString folder = output_->text();
    if (folder.isEmpty() || !IsFaithfulFileName(folder))
        return {};
    return ToFileName(QDir::current().absoluteFilePath(folder));
}

// A suffix that cannot be encoded counts as none for the output column. Run therefore checks the
// text itself and refuses it, rather than writing files under names without the suffix.
std::string BatchBox::Suffix() const {
    return IsFaithfulFileName(suffix_->text()) ? ToFileName(suffix_->text()) : std::string();
}

// Builds the name with the same batch::TargetIn call that Run uses for its jobs, so the column
// shows the name that will be written. Without a folder or a base name there is no output.
void BatchBox::PlaceOutput(BatchSet& set, const std::string& into) const {
    set.output = into.empty() || set.base.empty()
                     ? QString()
                     : FromFileName(ShapeSet::Target(batch::TargetIn(into, set.base, Suffix())).shapeFile);
}

// Runs at each keystroke in the folder and suffix boxes. An empty list must return here, because
// the last row's index below would be -1.
void BatchBox::UpdateOutputs() {
    if (isRunning() || model_->size() == 0)
        return;
    const std::string into = OutputFolder();
    for (int row = 0; row < model_->size(); ++row)
        PlaceOutput(model_->edit(row), into);
    // Reports the output column alone, the one column PlaceOutput changes.
    emit model_->dataChanged(model_->index(0, BatchModel::kOutput),
                             model_->index(model_->size() - 1, BatchModel::kOutput));
}

void BatchBox::RemoveSelected() {
    if (isRunning())
        return;
    // The row numbers are collected first, as removing rows changes the selection being read.
    std::vector<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // From the bottom up, so the numbers still to come stay right: with rows 2 and 5 selected,
    // removing 2 first would turn 5 into 4.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int row : rows) {
        // The key must be read before its row goes. StartListing hands it on as known until paths
        // are added by hand again.
        removed_.insert(model_->at(row).key);
        model_->removeRows(row, 1);
    }
}

void BatchBox::BrowseFiles() {
    if (isRunning())
        return;
    // Opens where the last listed set lies; an empty list gives no starting folder.
    const QString start =
        model_->size() == 0 ? QString() : QFileInfo(model_->at(model_->size() - 1).shown).absolutePath();
    const QStringList chosen = FileDialog::instance().getOpenFileNames(this, TKorvelF::kShapeFileFilter, start);
    if (!chosen.isEmpty())
        AddPaths(chosen);
}

void BatchBox::BrowseFolder() {
    if (isRunning())
        return;
    const QString start =
        model_->size() == 0 ? QString() : QFileInfo(model_->at(model_->size() - 1).shown).absolutePath();
    const QString chosen = FileDialog::instance().getExistingDirectory(this, start);
    if (!chosen.isEmpty())
        AddPaths({chosen});
}

void BatchBox::ShowDetails() {
    const QModelIndex current = table_->currentIndex();
    // The view's current index can be missing, or lie past the rows the model still has.
    if (!current.isValid() || current.row() >= model_->size()) {
        details_->clear();
        return;
    }
    const BatchSet& set = model_->at(current.row());
    // Taken from the model's result column, so the text here and the table's cell read the same.
    const QString result = model_->index(current.row(), BatchModel::kResult).data().toString();
    QString text = set.shown;
    // The arrow stands for a file to be written, so a set left alone or not convertible shows its
    // source name alone.
    if (!set.output.isEmpty() && !set.leftAlone && set.convertible())
        text += QStringLiteral(" → ") + QDir::toNativeSeparators(set.output);
    if (!result.isEmpty())
        text += QStringLiteral("\n") + result;
    details_->setText(text);
}

// Sends the current row's set on as a signal; whoever owns the box shows it. A row without a base
// name has nothing to show.
void BatchBox::PreviewCurrent(bool open) {
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid() || current.row() >= model_->size())
        return;
    const BatchSet& set = model_->at(current.row());
    if (set.base.empty())
        return;
    // The target goes along once this row's result counts as written. Before that, a file under
    // the output name may be there from something else.
    const QString target = IsWritten(set.result) ? FromFileName(ChosenBaseName(ToFileName(set.output))) : QString();
    emit previewRequested(FromFileName(set.base), target, open);
}

// Builds the table as comma-separated text, one record per row, for the clipboard and the saved
// file alike.
QString BatchBox::RunLogText() const {
    QString text =
        CsvLine({QStringLiteral("入力ファイル"), QStringLiteral("入力のタイプ"), QStringLiteral("レコード数"),
                 QStringLiteral("出力ファイル"), QStringLiteral("変換後のタイプ"), QStringLiteral("結果"),
                 QStringLiteral("時間（秒）"), QStringLiteral("実行ログ")});
    for (int row = 0; row < model_->size(); ++row) {
        const BatchSet& set = model_->at(row);
        const bool written = set.convertible() && !set.leftAlone;
        // What is not known stays an empty field: the records of a set that was not opened, the
        // output of one left alone, the time of one not run. 1.5 seconds is written as 1.500.
        text += CsvLine({set.shown, set.sourceType, set.opened ? QString::number(set.records) : QString(),
                         written ? QDir::toNativeSeparators(set.output) : QString(),
                         set.convertible() ? set.target : QString(),
                         model_->index(row, BatchModel::kResult).data().toString(),
                         set.seconds >= 0 ? QString::number(set.seconds, 'f', 3) : QString(), set.log.join(u'\n')});
    }
    // The four empty fields bring the summary into the sixth column, below 結果.
    if (!summaryText_.isEmpty())
        text += CsvLine({QStringLiteral("合計"), QString(), QString(), QString(), QString(), summaryText_});
    return text;
}

void BatchBox::CopyRunLog() { QGuiApplication::clipboard()->setText(RunLogText()); }

void BatchBox::SaveRunLog() {
    // Prefers the last run's folder, since the box may have been edited after that run.
    const QString start = lastOutputFolder_.isEmpty() ? output_->text() : lastOutputFolder_;
    const QString chosen = FileDialog::instance().getSaveFileName(
        this, QStringLiteral("CSV ファイル (*.csv)|*.csv"),
        start.isEmpty() ? QString() : QDir(start).filePath(QStringLiteral("一括変換ログ.csv")));
    if (chosen.isEmpty())
        return;
    // An existing file is emptied on opening. Opening, the three bytes of the BOM, the text and
    // the flush share one message on failure; the flush is needed because write may only fill a
    // buffer, and a full disk would show up after the check.
    QFile file(chosen);
    // With a BOM: Excel then reads the file as UTF-8.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("\xEF\xBB\xBF") != 3 ||
        file.write(RunLogText().toUtf8()) < 0 || !file.flush()) {
        MessageBox::show(
            this, QMessageBox::NoIcon,
            QStringLiteral("「%1」に書き込めません。%2").arg(QDir::toNativeSeparators(chosen), file.errorString()));
    }
}

void BatchBox::OpenOutputFolder() {
    const QString folder = lastOutputFolder_.isEmpty() ? output_->text() : lastOutputFolder_;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        MessageBox::show(this, QMessageBox::NoIcon, QStringLiteral("出力フォルダがありません"));
        return;
    }
    // A file URL needs an absolute path; a relative folder is taken from the working directory, as
    // in OutputFolder.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::current().absoluteFilePath(folder)));
}

// Goes through all checks and questions before the batch starts, so a return on the way has
// written no set. Up to the saving of the settings, the rows keep the results and run logs of the
// last run, though their notes may change. A listing must have ended, as jobs refer to rows by
// number.
void BatchBox::Run() {
    if (isRunning() || isListing() || busyElsewhere_())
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
    const std::string into = OutputFolder();
    if (const std::optional<std::string> problem = batch::OutputFolderProblem(into)) {
        MessageBox::show(this, QMessageBox::NoIcon,
                         QStringLiteral("出力フォルダ「%1」: %2").arg(folder, FromUtf8(*problem)));
        return;
    }
    const QString suffixText = suffix_->text();
    if (!IsFaithfulFileName(suffixText)) {
        MessageBox::show(this, QMessageBox::NoIcon, QStringLiteral("出力名の末尾の") + UnrepresentableName());
        return;
    }
    const std::string suffix = ToFileName(suffixText);
    if (const std::optional<std::string> problem = batch::SuffixProblem(suffix)) {
        MessageBox::show(this, QMessageBox::NoIcon, QStringLiteral("出力名の末尾: ") + FromUtf8(*problem));
        return;
    }

    // Every set is checked before the first is written, as korvel-convert --into
    // checks them.
    std::vector<BatchRun::Job> jobs;
    // jobs, jobRows and planned grow together: the same index means the same set in all three. A
    // row skipped below must be skipped in all of them.
    std::vector<int> jobRows;
    std::vector<batch::PlannedSet> planned;
    int leftAlone = 0;
    for (int row = 0; row < model_->size(); ++row) {
        BatchSet& set = model_->edit(row);
        if (!set.convertible())
            continue;
        if (set.leftAlone) {
            ++leftAlone;
            continue;
        }
        if (set.noTarget)
            continue; // its row says why
        std::string error;
        // A pair of types without a code does not stop the run: the row gets the reason as its
        // note, stays out of the jobs and is counted as not convertible further down.
        const std::optional<std::int32_t> code = batch::TargetCode(ToUtf8(set.sourceType), ToUtf8(set.target), error);
        if (!code) {
            set.note = FromUtf8(error);
            continue;
        }
        jobs.push_back({set.base, batch::TargetIn(into, set.base, suffix), *code, set.records});
        jobRows.push_back(row);
        // Reads the target from the job just added, so it has to follow that push.
        planned.push_back({ToUtf8(set.shown), set.base, jobs.back().targetBase});
    }
    // Brings the new notes into the table before a message box can come up.
    model_->changed(0, model_->size() - 1);
    if (jobs.empty()) {
        MessageBox::show(this, QMessageBox::NoIcon, QStringLiteral("変換できるファイルがありません"));
        return;
    }
    // Looks at all jobs together, since two sets may lead to one target. A single clash calls off
    // the whole run.
    const std::vector<batch::Clash> clashes = batch::TargetClashes(planned);
    if (!clashes.empty()) {
        std::map<int, QStringList> byRow;
        QStringList messages;
        for (const batch::Clash& clash : clashes) {
            // clash.set counts jobs, not rows. A row with several clashes collects their messages,
            // which are joined into one note.
            byRow[jobRows[clash.set]] << FromUtf8(clash.message);
            messages << FromUtf8(clash.message);
        }
        for (auto& [row, lines] : byRow)
            model_->edit(row).note = lines.join(u' ');
        model_->changed(0, model_->size() - 1);
        // Seven messages show five and then ほか 2 件; the rows' notes hold them all.
        const int shown = 5;
        QString text = QStringLiteral("次の理由で変換できません。何も書き込んでいません。\n\n") +
                       messages.mid(0, shown).join(u'\n');
        if (messages.size() > shown)
            text += QStringLiteral("\nほか %1 件").arg(messages.size() - shown);
        MessageBox::show(this, QMessageBox::NoIcon, text);
        return;
    }
    // Takes at most one file name per job, so the size counts sets: three of them give the first
    // name and ほか 2 件.
    QStringList existing;
    for (const BatchRun::Job& job : jobs)
        if (const std::vector<std::string> files = batch::ExistingTargetFiles(job.targetBase); !files.empty())
            existing << QDir::toNativeSeparators(FromFileName(files.front()));
    if (!existing.isEmpty()) {
        const QString question =
            existing.size() == 1
                ? QStringLiteral("「%1」は既に存在します。置き換えますか？").arg(existing.front())
                : QStringLiteral("「%1」ほか %2 件の出力ファイルは既に存在します。すべて置き換えますか？")
                      .arg(existing.front())
                      .arg(existing.size() - 1);
        // いいえ by default, as in the main window: Enter alone replaces nothing.
        if (MessageBox::show(this, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No) != QMessageBox::Yes)
            return;
    }

    // Saved once the run is certain to go ahead, so a folder that was refused or a question
    // answered with いいえ does not become the next default.
    const std::unique_ptr<QSettings> settings = UserSettings();
    settings->setValue(settings::kBatchOutputFolder, folder);
    settings->setValue(settings::kBatchRule, QLatin1String(batch::NameOf(CurrentRule()).key));
    settings->setValue(settings::kBatchSubfolders, subfolders_->isChecked());
    settings->setValue(settings::kBatchSuffix, suffixText);

    // Both counts are kept for BatchEnded, because the batch is given the jobs alone and knows
    // nothing of these rows.
    leftAlone_ = leftAlone;
    notConvertible_ = 0;
    for (int row = 0; row < model_->size(); ++row) {
        BatchSet& set = model_->edit(row);
        set.log.clear();
        set.outcome.clear();
        set.seconds = -1;
        set.result = SetResult::Waiting;
        if (set.leftAlone && set.convertible()) {
            // The rule's reason becomes the outcome, so the row says why nothing was done with it.
            set.outcome = set.note;
            set.result = SetResult::NotRun;
        } else if (std::find(jobRows.begin(), jobRows.end(), row) == jobRows.end()) {
            // Neither left alone nor a job: not convertible, without a target under the rule, or
            // without a type code.
            ++notConvertible_;
        }
    }
    model_->changed(0, model_->size() - 1);
    // Moved after its last use above and before the start, since SetStarted and SetEnded look rows
    // up in it.
    jobRows_ = std::move(jobRows);
    lastOutputFolder_ = folder;
    summaryText_.clear();
    summary_->clear();
    batch_ = std::make_unique<BatchRun>(std::move(jobs));
    // Connected before the start, so the first set's signal is not missed.
    connect(batch_.get(), &BatchRun::setStarted, this, &BatchBox::SetStarted);
    connect(batch_.get(), &BatchRun::setEnded, this, &BatchBox::SetEnded);
    connect(batch_.get(), &BatchRun::finished, this, &BatchBox::BatchEnded);
    batch_->start();
    // After the start, because isRunning asks the batch itself. The Paint that follows shows the
    // totals at once instead of after the first timer tick.
    Lock();
    Paint();
    paintTimer_->start();
}

void BatchBox::Stop() {
    // A listing and a batch never overlap: Run refuses during a listing, and AddPaths during a
    // batch. At most one of the two is there to stop.
    if (listing_) {
        listing_->stop();
        return;
    }
    if (!isRunning())
        return;
    batch_->stop();
    // One request is enough; Lock sets the button again when the batch has ended.
    stop_->setEnabled(false);
}

void BatchBox::SetStarted(int job) {
    const int row = jobRows_[std::size_t(job)];
    model_->edit(row).result = SetResult::Running;
    // Widens the range of rows to repaint, -1 meaning none: row 4 and then row 7 give 4 to 7. The
    // next Paint reports the range in one go, so many short sets do not each cause a repaint.
    firstDirty_ = firstDirty_ < 0 ? row : std::min(firstDirty_, row);
    lastDirty_ = std::max(lastDirty_, row);
}

// Copies a job's state into its row. It runs at the job's signal and once more for all jobs in
// BatchEnded, so it must stay harmless when repeated.
void BatchBox::SetEnded(int job) {
    const int row = jobRows_[std::size_t(job)];
    BatchSet& set = model_->edit(row);
    const BatchRun::SetState& state = batch_->state(std::size_t(job));
    set.result = state.result;
    set.outcome = state.outcome;
    set.log = state.log;
    set.seconds = state.seconds;
    // Without a current row the number is -1, which matches no job's row.
    if (table_->currentIndex().row() == row)
        PreviewCurrent(false); // its target beside it
    firstDirty_ = firstDirty_ < 0 ? row : std::min(firstDirty_, row);
    lastDirty_ = std::max(lastDirty_, row);
}

void BatchBox::FlushRows() {
    if (firstDirty_ >= 0)
        model_->changed(firstDirty_, lastDirty_);
    // Both ends go back to -1, so the next changed row starts a range of its own.
    firstDirty_ = lastDirty_ = -1;
}

void BatchBox::Paint() {
    if (!batch_)
        return;
    // The rows changed since the last tick are reported here, at the timer's pace.
    FlushRows();
    const BatchRun& run = *batch_;
    SetBarValue(overall_, int(run.fraction() * overall_->maximum()));
    overallText_->setText(QStringLiteral("全体: %1 / %2 ファイル（%3 / %4 件）")
                              .arg(Grouped(run.setsEnded()), Grouped(static_cast<long long>(run.size())),
                                   Grouped(run.recordsDone()), Grouped(run.recordsTotal())));
    const std::size_t current = run.current();
    // When current() is not a job's number, the second bar and its text keep what they last
    // showed.
    if (current < run.size()) {
        const long long done = run.state(current).done;
        const long long total = run.job(current).records;
        // A set with no records would divide by zero and shows 0. Otherwise 250 of 1000 records
        // give 2500 of the bar's 10000.
        SetBarValue(current_, total > 0 ? int(double(done) / double(total) * current_->maximum()) : 0);
        currentText_->setText(
            QStringLiteral("現在のファイル: %1（%2 / %3 件）")
                .arg(QFileInfo(model_->at(jobRows_[current]).shown).fileName(), Grouped(done), Grouped(total)));
    }
}

void BatchBox::BatchEnded() {
    paintTimer_->stop();
    // Takes over the final state of all jobs, whether or not a setEnded came for them.
    for (std::size_t job = 0; job < batch_->size(); ++job)
        SetEnded(int(job));
    FlushRows();
    // The batch counted its jobs only, so the rows kept from it are added: of ten rows with two
    // left alone and one not convertible, seven were jobs, and the summary gets the other three
    // here.
    BatchCounts counts = batch_->counts();
    counts.leftAlone = leftAlone_;
    counts.notRun += notConvertible_;
    summaryText_ = SummaryText(counts);
    summary_->setText(summaryText_);
    const BatchRun& run = *batch_;
    // What was done: after 中止 the sets written and their records, not a full bar.
    overall_->setValue(counts.stopped ? int(run.fraction() * overall_->maximum()) : overall_->maximum());
    if (!counts.stopped)
        current_->setValue(current_->maximum());
    // After a stop the text counts the sets written, with or without remarks; a complete run
    // counts all that ended, failed ones included.
    const int written = counts.done + counts.noted;
    overallText_->setText(QStringLiteral("全体: %1 / %2 ファイル（%3 / %4 件）")
                              .arg(Grouped(counts.stopped ? written : run.setsEnded()),
                                   Grouped(static_cast<long long>(run.size())), Grouped(run.recordsDone()),
                                   Grouped(run.recordsTotal())));
    if (counts.stopped)
        currentText_->setText(currentText_->text() + QStringLiteral(" 中止しました"));
    // run refers to this object, so its last use must lie above. It goes before Lock, which would
    // otherwise not be sure to find the box idle.
    batch_.reset();
    // The results and times are there now.
    for (int column : {int(BatchModel::kResult), int(BatchModel::kTime)})
        table_->resizeColumnToContents(column);
    Lock();
    ShowDetails();
    // A close put off by closeEvent happens now, before batchFinished is sent, so listeners find
    // the box closed already.
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        close();
    }
    emit batchFinished();
}

// Sets the controls from the work under way and can be called at any time. The run log's buttons
// are off too while rows are changing.
void BatchBox::Lock() {
    const bool running = isRunning();
    const bool busy = running || isListing();
    for (QWidget* control : std::initializer_list<QWidget*>{rule_, subfolders_, remove_, output_, suffix_,
                                                            browseOutput_, runButton_, copyLog_, saveLog_})
        control->setEnabled(!busy);
    // More may be added while a listing runs; it is listed after it.
    addFiles_->setEnabled(!running);
    addFolder_->setEnabled(!running);
    openOutput_->setEnabled(!running);
    // The opposite of the controls above: 中止 works during a listing and during a batch.
    stop_->setEnabled(busy);
    // Locked for a batch only, not while a listing adds rows.
    model_->setLocked(running);
}

void BatchBox::closeEvent(QCloseEvent* event) {
    if (isRunning() || isListing()) {
        // Stopped like 中止; the box closes once the running set is put back.
        Stop();
        // Read by ListingEnded or BatchEnded, whichever work was stopped; it then calls close()
        // again.
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool BatchBox::HandleDrop(QDropEvent* event) {
    // Refused until proven fit: each early return below leaves the event ignored, and the pointer
    // shows that nothing can be dropped.
    event->ignore();
    if (isRunning() || busyElsewhere_())
        return true;
    const QStringList paths = DroppedFoldersAndSets(*event->mimeData());
    // Chosen among the actions the source offers; with none that suits, the drop stays refused.
    const Qt::DropAction action = FileDropAction(event->possibleActions());
    if (paths.isEmpty() || action == Qt::IgnoreAction)
        return true;
    event->setDropAction(action);
    event->accept();
    // Entering and moving only answer whether a drop would be taken; the paths are added at the
    // drop itself.
    if (event->type() == QEvent::Drop)
        AddPaths(paths);
    return true;
}

bool BatchBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Delete)) {
        RemoveSelected();
        // The key is used up even when a running batch makes RemoveSelected do nothing, so the
        // table does not act on it either.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Enter and move events derive from QDropEvent, so one method answers all three and their answers
// cannot differ.
void BatchBox::dragEnterEvent(QDragEnterEvent* event) { HandleDrop(event); }

void BatchBox::dragMoveEvent(QDragMoveEvent* event) { HandleDrop(event); }

void BatchBox::dropEvent(QDropEvent* event) { HandleDrop(event); }

} // namespace korvel
