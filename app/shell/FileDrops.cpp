/*
 * Picks out of a drag the paths the program can work with, judging files by suffix and not by
 * content.
 */
#include "shell/FileDrops.h"

#include <QFileInfo>
#include <QUrl>

namespace korvel {

bool IsSetFileSuffix(const QString& suffix) {
    for (const char* extension : {"shp", "shx", "dbf"})
        if (suffix.compare(QLatin1String(extension), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList DroppedFoldersAndSets(const QMimeData& data) {
    QStringList paths;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo file(url.toLocalFile());
        // Only the last suffix counts: "a.shp" is kept, "a.shp.xml" is not.
        if (file.isDir() || IsSetFileSuffix(file.suffix()))
            paths << file.filePath();
    }
    return paths;
}

} // namespace korvel
