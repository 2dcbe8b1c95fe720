#include "FileDialog.h"

#include <QFileDialog>

#include "Platform.h"

namespace korvel {

FileDialog& FileDialog::instance() {
    static FileDialog dialog;
    return dialog;
}

QString FileDialog::getOpenFileName(QWidget* parent, const QString& filter, const QString& directory) {
    return run(parent, filter, directory, false);
}

QString FileDialog::getSaveFileName(QWidget* parent, const QString& filter, const QString& directory) {
    return run(parent, filter, directory, true);
}

void FileDialog::setNextFileName(const QString& fileName) { nextFileName_ = fileName; }

void FileDialog::reset() {
    nextFileName_.reset();
    lastStartDirectory_.clear();
}

QString FileDialog::run(QWidget* parent, const QString& filter, const QString& directory, bool save) {
    lastStartDirectory_ = directory;
    if (nextFileName_) {
        const QString answer = *nextFileName_;
        nextFileName_.reset();
        return answer;
    }
    QFileDialog dialog(parent, QString(), directory);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The platform's choice (Platform.h). Either kind asks before replacing a file
    // and takes only an existing file to open, and shows each filter's text alone.
    dialog.setOption(QFileDialog::DontUseNativeDialog, !NativeFileDialogs());
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(NameFilters(filter));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QStringList NameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Parts are taken in pairs: "Shapes|*.shp;*.shx|All|*.*" gives "Shapes (*.shp *.shx)" and "All
    // (*.*)". A last text without patterns fails the i + 1 test and is dropped, and an empty
    // filter gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ');
        // Qt takes the last parenthesised group as the patterns and, with
        // HideNameFilterDetails, shows only what stands before it.
        filters << parts[i] + QStringLiteral(" (") + patterns + u')';
    }
    return filters;
}

} // namespace korvel
