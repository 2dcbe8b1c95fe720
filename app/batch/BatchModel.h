#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <string>
#include <vector>

#include "batch/BatchRun.h"

namespace korvel {

// One set of the batch box's list: what listing found, the choice of target, and
// how its run ended.
struct BatchSet {
    QString shown;    // the name as listed (native separators)
    std::string base; // empty when the name names no set
    std::string key;  // one key per set (see batch::SetKey)
    // Why the set is not converted, found when it was listed (it cannot be opened,
    // has no attribute table, ...); empty: it can be.
    QString problem;
    QString sourceType; // empty for a type without a name
    QStringList targets;
    QString target;         // the chosen entry of `targets`
    QString note;           // what the rule or the choice means for the set
    bool leftAlone = false; // already of the rule's target: nothing is written
    bool noTarget = false;  // the rule gives it nothing to be written as: not converted
    long long records = 0;
    long long size = 0; // bytes of its .shp, .shx and .dbf
    bool opened = false;

    QString output; // the file the set is written to; empty until a folder is given

    // The last run.
    SetResult result = SetResult::Waiting;
    QString outcome;
    QStringList log;
    double seconds = -1; // none before the set ended

    bool convertible() const { return problem.isEmpty() && !targets.isEmpty(); }
};

// The batch box's rows, one per set, as a table: the file (its path below the
// folder the list shares, shown once above the table), the source type with its
// kind, records, size, the target type (editable through TargetDelegate, from the
// set's own list), the output file, the result and the time. Each cell also gives
// its text for a screen reader and the whole of it as a tooltip.
class BatchModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kFile, kSourceType, kRecords, kSize, kTarget, kOutput, kResult, kTime, kColumns };
    // The target column's list of choices (QStringList of type names).
    static constexpr int kTargetsRole = Qt::UserRole + 1;

    explicit BatchModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The target column's edit role takes a type name of the set's list: the rule
    // no longer speaks for that set.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    // Appends sets at the end, at once.
    void append(std::vector<BatchSet> sets);
    void clear();
    int size() const { return int(sets_.size()); }
    const BatchSet& at(int row) const { return sets_[std::size_t(row)]; }
    // For changes told through changed() afterwards.
    BatchSet& edit(int row) { return sets_[std::size_t(row)]; }
    void changed(int first, int last);
    // Whether the target column may be edited (not while a batch runs).
    void setLocked(bool locked);

    // The folder every listed set lies under (native separators); empty for none.
    const QString& folder() const { return folder_; }

signals:
    void folderChanged(const QString& folder);

private:
    QString cellText(const BatchSet& set, int column) const;
    void updateFolder();

    std::vector<BatchSet> sets_;
    QString folder_;
    bool locked_ = false;
};

// The target column's editor: a list of that set's own targets.
class TargetDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// "1,234,567", as the progress box groups digits.
QString Grouped(long long value);

// The note of a set whose chosen target is its own type.
QString SameTypeNote();

} // namespace korvel
