/*
 * Serves the batch list to Qt's views as a table and lets a set's target type be picked in a combo
 * box. data() takes cell texts from cellText(), which cuts the shared folder_ off file names, so
 * append(), removeRows() and clear() end with updateFolder(). A pick travels from TargetDelegate
 * through setData(), which accepts it only where flags() marks the cell editable. Changes made
 * through edit() reach the views only once changed() is called.
 */
#include "batch/BatchModel.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

#include "ShapeTypes.h"
#include "platform/NativeText.h"

namespace korvel {

namespace {

// An empty type stays empty instead of being looked up, so its cell is blank.
QString Labelled(const QString& type) { return type.isEmpty() ? type : FromUtf8(ShapeTypeLabel(ToUtf8(type))); }

// Rounds up to whole KB: 1 byte and 1024 bytes both give 1, 1025 gives 2, and 0 stays 0.
QString SizeText(long long bytes) { return Grouped((bytes + 1023) / 1024) + QStringLiteral(" KB"); }

// Two decimals below ten seconds, one from there on: 3.456 shows as 3.46, 12.34 as 12.3.
QString SecondsText(double seconds) {
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(seconds, 'f', seconds < 10 ? 2 : 1) +
           QStringLiteral(" 秒");
}

// The folder of a path, with a separator at its end.
QString FolderOf(const QString& shown) {
    // Either separator counts, whichever comes last; with neither, both searches give -1 and the
    // folder is empty.
    const int cut = std::max(shown.lastIndexOf(u'/'), shown.lastIndexOf(u'\\'));
    return cut < 0 ? QString() : shown.left(cut + 1);
}

// What a set's result cell says before and after a run.
QString ResultText(const BatchSet& set) {
    // A problem found at listing outranks the run's state, so it stays visible during and after a
    // run.
    if (!set.problem.isEmpty())
        return set.problem;
    switch (set.result) {
    case SetResult::Waiting:
        return set.note;
    case SetResult::Running:
        return QStringLiteral("変換中…");
    default:
        return set.outcome;
    }
}

} // namespace

QString Grouped(long long value) { return QLocale(QLocale::Japanese, QLocale::Japan).toString(value); }

QString SameTypeNote() { return QStringLiteral("変換前と変換後のタイプの指定が同じです"); }

BatchModel::BatchModel(QObject* parent) : QAbstractTableModel(parent) {}

// A valid parent is a cell, and cells of a table have no children.
int BatchModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(sets_.size()); }

int BatchModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QString BatchModel::cellText(const BatchSet& set, int column) const {
    switch (column) {
    case kFile:
        // The prefix test matters while rows are being added: views may ask for a new row before
        // updateFolder() has run, and a name outside the old folder is then shown whole.
        return set.shown.startsWith(folder_) ? set.shown.mid(folder_.size()) : set.shown;
    case kSourceType:
        return Labelled(set.sourceType);
    case kRecords:
        // A set that was not opened still holds 0 records, so the cell is left blank rather than
        // showing a count.
        return set.opened ? Grouped(set.records) : QString();
    case kSize:
        return set.opened ? SizeText(set.size) : QString();
    case kTarget:
        return set.convertible() ? Labelled(set.target) : QString();
    case kOutput:
        return set.leftAlone || !set.convertible() ? QString() : QFileInfo(set.output).fileName();
    case kResult:
        return ResultText(set);
    case kTime:
        // Negative means no time yet; 0 is a real duration and is shown.
        return set.seconds >= 0 ? SecondsText(set.seconds) : QString();
    default:
        return QString();
    }
}

QVariant BatchModel::data(const QModelIndex& index, int role) const {
    // Keeps the row within sets_ for the subscript below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BatchSet& set = sets_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return cellText(set, index.column());
    case Qt::EditRole:
        // The target's edit value is the bare type name, not its label, because setEditorData()
        // looks it up among the combo box's item data.
        return index.column() == kTarget ? QVariant(set.target) : QVariant(cellText(set, index.column()));
    case Qt::ToolTipRole:
        if (index.column() == kFile)
            return set.shown;
        if (index.column() == kOutput)
            return QDir::toNativeSeparators(set.output);
        return cellText(set, index.column());
    case Qt::AccessibleTextRole:
        // The column's name with the text: a screen reader reads a cell alone.
        return headerData(index.column(), Qt::Horizontal).toString() + QStringLiteral(": ") +
               (index.column() == kFile ? set.shown : cellText(set, index.column()));
    case Qt::TextAlignmentRole:
        if (index.column() == kRecords || index.column() == kSize || index.column() == kTime)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case kTargetsRole:
        return index.column() == kTarget ? QVariant(set.targets) : QVariant();
    default:
        return {};
    }
}

QVariant BatchModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    // In the order of the Column enum; the two must change together.
    static const char16_t* const names[kColumns] = {u"ファイル名",     u"入力のタイプ", u"レコード数", u"サイズ",
                                                    u"変換後のタイプ", u"出力ファイル", u"結果",       u"時間"};
    return section >= 0 && section < kColumns ? QString::fromUtf16(names[section]) : QVariant();
}

Qt::ItemFlags BatchModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == kTarget && !locked_ && sets_[std::size_t(index.row())].convertible())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool BatchModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Asking flags() applies the lock, the column and convertible() in one place.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    BatchSet& set = sets_[std::size_t(index.row())];
    const QString chosen = value.toString();
    if (!set.targets.contains(chosen))
        return false;
    // A choice of the set's own: the rule no longer speaks for it.
    set.target = chosen;
    // With leftAlone cleared, the output cell shows its file name again.
    set.leftAlone = false;
    set.noTarget = false;
    set.note = chosen == set.sourceType ? SameTypeNote() : QString();
    // The whole row is announced, since the output and result cells depend on the choice too.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), kColumns - 1));
    return true;
}

bool BatchModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > size())
        return false;
    // Qt wants the last row included, while erase() stops before its end: two rows from row 3 are
    // 3 to 4 here and the range 3 to 5 there.
    beginRemoveRows(parent, row, row + count - 1);
    sets_.erase(sets_.begin() + row, sets_.begin() + row + count);
    endRemoveRows();
    updateFolder();
    return true;
}

void BatchModel::append(std::vector<BatchSet> sets) {
    if (sets.empty())
        return;
    // Five rows plus three new ones announce 5 to 7. An empty vector would give a last row before
    // the first, hence the return above.
    beginInsertRows({}, size(), size() + int(sets.size()) - 1);
    for (BatchSet& set : sets)
        sets_.push_back(std::move(set));
    endInsertRows();
    updateFolder();
}

void BatchModel::clear() {
    if (sets_.empty())
        return;
    beginResetModel();
    sets_.clear();
    endResetModel();
    updateFolder();
}

void BatchModel::changed(int first, int last) {
    // Ranges outside the list are ignored. The shared folder is not worked out again here, so a
    // changed file name does not update it.
    if (first <= last && first >= 0 && last < size())
        emit dataChanged(index(first, 0), index(last, kColumns - 1));
}

void BatchModel::setLocked(bool locked) {
    if (locked_ == locked)
        return;
    locked_ = locked;
    // The target column's flags change.
    if (!sets_.empty())
        emit dataChanged(index(0, kTarget), index(size() - 1, kTarget));
}

void BatchModel::updateFolder() {
    // The longest folder every set's name starts with.
    QString common;
    // A flag of its own, because an empty common folder is also a valid result for the first set.
    bool first = true;
    for (const BatchSet& set : sets_) {
        const QString folder = FolderOf(set.shown);
        if (first) {
            common = folder;
            first = false;
            continue;
        }
        int same = 0;
        const int length = std::min(common.size(), folder.size());
        while (same < length && common[same] == folder[same])
            ++same;
        common = FolderOf(common.left(same));
        if (common.isEmpty())
            break;
    }
    if (common == folder_)
        return;
    // Stored before the signals, so that views repainting in answer already get names cut by the
    // new folder.
    folder_ = common;
    if (!sets_.empty())
        emit dataChanged(index(0, kFile), index(size() - 1, kFile));
    emit folderChanged(folder_);
}

QWidget* TargetDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    auto* editor = new QComboBox(parent);
    editor->setObjectName(QStringLiteral("TargetEditor"));
    editor->setAccessibleName(QStringLiteral("変換後のタイプ"));
    // The label is what the user sees; the bare name goes along as item data for setModelData().
    for (const QString& name : index.data(BatchModel::kTargetsRole).toStringList())
        editor->addItem(Labelled(name), name);
    // A choice made in the open list is taken at once.
    connect(editor, &QComboBox::activated, this, [this, editor] {
        // Commit comes before close, as the choice is read from the editor. The casts are needed
        // because createEditor() is const and these signals are not.
        emit const_cast<TargetDelegate*>(this)->commitData(editor);
        emit const_cast<TargetDelegate*>(this)->closeEditor(editor);
    });
    return editor;
}

void TargetDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    // findData() gives -1 for a target not in the list; the first entry is then selected.
    box->setCurrentIndex(std::max(0, box->findData(index.data(Qt::EditRole))));
}

void TargetDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    // setData() may refuse, for instance when the model was locked while the list was open; the
    // set then keeps its earlier target.
    model->setData(index, static_cast<QComboBox*>(editor)->currentData(), Qt::EditRole);
}

} // namespace korvel
