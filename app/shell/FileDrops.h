#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <Qt>

namespace korvel {

// Files are taken as copied (or linked, if the source offers no copy): the drag's
// source must never think the window took its file away.
inline Qt::DropAction FileDropAction(Qt::DropActions offered) {
    if (offered & Qt::CopyAction)
        return Qt::CopyAction;
    if (offered & Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Whether a file's suffix is that of a shape file set's own files, by which a drag
// may name a set: shp, shx or dbf, in any letter case.
bool IsSetFileSuffix(const QString& suffix);

// The folders and the sets' files (IsSetFileSuffix) that a drag carries, in its
// order; its other local files (a .prj, a readme) and what is not a local file
// are left out.
QStringList DroppedFoldersAndSets(const QMimeData& data);

} // namespace korvel
