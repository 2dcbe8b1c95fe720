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

    // Several existing files, for the batch box; empty when cancelled.
    QStringList getOpenFileNames(QWidget* parent, const QString& filter, const QString& directory = {});
    // An existing folder; empty when cancelled.
    QString getExistingDirectory(QWidget* parent, const QString& directory = {});

    // The next dialog is not shown and returns `fileName` (empty: cancelled).
    void setNextFileName(const QString& fileName);
    // The next dialog is not shown and returns `fileNames` (for a dialog of one
    // name, the first of them).
    void setNextFileNames(const QStringList& fileNames);
    // The folder the last dialog, shown or answered, was to start in.
    const QString& lastStartDirectory() const { return lastStartDirectory_; }
    void reset();

private:
    enum class Kind { Open, OpenSeveral, Save, Folder };
    QStringList run(QWidget* parent, const QString& filter, const QString& directory, Kind kind);

    std::optional<QStringList> nextFileNames_;
    QString lastStartDirectory_;
};

// Qt name filters for a "text|patterns|..." filter, with each text kept in front
// of its pattern list so that it can be shown alone.
QStringList NameFilters(const QString& filter);

} // namespace korvel
