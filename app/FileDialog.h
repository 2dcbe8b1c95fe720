#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace korvel {

// The open and save dialogs. Filters are written as "text|patterns|text|patterns";
// each text is shown as written and each pattern list (";"-separated) selects the
// files listed under it. Tests may answer the next dialog instead of a person.
class FileDialog {
public:
    static FileDialog& instance();

    // The chosen path, or an empty string when the user cancelled. The dialog starts
    // in `directory`; empty: in the process's working directory.
    QString getOpenFileName(QWidget* parent, const QString& filter, const QString& directory = {});
    QString getSaveFileName(QWidget* parent, const QString& filter, const QString& directory = {});

    // The next dialog is not shown and returns `fileName` (empty: cancelled).
    void setNextFileName(const QString& fileName);
    // The folder the last dialog, shown or answered, was to start in.
    const QString& lastStartDirectory() const { return lastStartDirectory_; }
    void reset();

private:
    QString run(QWidget* parent, const QString& filter, const QString& directory, bool save);

    std::optional<QString> nextFileName_;
    QString lastStartDirectory_;
};

// Qt name filters for a "text|patterns|..." filter, with each text kept in front
// of its pattern list so that it can be shown alone.
QStringList NameFilters(const QString& filter);

} // namespace korvel
