/*
 * Runs the open, save and folder choices through one routine, run(), and rewrites "text|patterns"
 * filters in Qt's form. The public methods pass their kind to it and take either the first path or
 * the whole list. An answer set beforehand is held in the shared instance and used up by the next
 * call, whatever its kind.
 */
#include "dialogs/FileDialog.h"

#include <QFileDialog>

#include "platform/Platform.h"

namespace korvel {

FileDialog& FileDialog::instance() {
    static FileDialog dialog;
    return dialog;
}

QString FileDialog::getOpenFileName(QWidget* parent, const QString& filter, const QString& directory) {
    // value(0) of an empty list is an empty string, which is how a cancelled dialog reaches the
    // caller.
    return run(parent, filter, directory, Kind::Open).value(0);
}

QString FileDialog::getSaveFileName(QWidget* parent, const QString& filter, const QString& directory) {
    return run(parent, filter, directory, Kind::Save).value(0);
}

QStringList FileDialog::getOpenFileNames(QWidget* parent, const QString& filter, const QString& directory) {
    return run(parent, filter, directory, Kind::OpenSeveral);
}

QString FileDialog::getExistingDirectory(QWidget* parent, const QString& directory) {
    return run(parent, QString(), directory, Kind::Folder).value(0);
}

void FileDialog::setNextFileName(const QString& fileName) {
    // An empty name still stores a list, an empty one, so run() answers as cancelled; an unset
    // optional would show the dialog.
    nextFileNames_ = fileName.isEmpty() ? QStringList() : QStringList{fileName};
}

void FileDialog::setNextFileNames(const QStringList& fileNames) { nextFileNames_ = fileNames; }

void FileDialog::reset() {
    nextFileNames_.reset();
    lastStartDirectory_.clear();
}

QStringList FileDialog::run(QWidget* parent, const QString& filter, const QString& directory, Kind kind) {
    lastStartDirectory_ = directory;
    if (nextFileNames_) {
        // Copied first, since the reset destroys the stored list; the reset lets the following
        // call show a real dialog.
        const QStringList answer = *nextFileNames_;
        nextFileNames_.reset();
        return answer;
    }
    QFileDialog dialog(parent, QString(), directory);
    dialog.setAcceptMode(kind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    switch (kind) {
    case Kind::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::OpenSeveral:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case Kind::Save:
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case Kind::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    // The platform's choice (Platform.h). Either kind asks before replacing a file
    // and takes only an existing file to open, and shows each filter's text alone.
    dialog.setOption(QFileDialog::DontUseNativeDialog, !NativeFileDialogs());
    if (kind != Kind::Folder) {
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(NameFilters(filter));
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QStringList NameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Texts and patterns alternate, so a last text without patterns is dropped:
    // "Shapes|*.shp;*.shx|All" gives only "Shapes (*.shp *.shx)". An empty filter splits into one
    // empty part and gives no filters.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
        // Qt takes the last parenthesised group as the patterns and, with
        // HideNameFilterDetails, shows only what stands before it.
        filters << parts[i] + QStringLiteral(" (") + patterns + u')';
    }
    return filters;
}

} // namespace korvel
