#pragma once

#include <string>
#include <utility>
#include <vector>

#include "shapefile/SetExtensions.h"

namespace korvel {

// The files of one shape file set, all named from one layer name by shapelib's own
// rule: the name is cut at its last "." after the last "/" or "\", byte by byte, on
// every platform. shapelib names the .shp and .shx that way whatever we do, so the
// attribute table and the sidecars are named the same way: they always belong to
// the pair that shapelib opens or creates.
struct ShapeSet {
    std::string layer;
    std::string shapeFile;     // .shp
    std::string indexFile;     // .shx
    std::string attributeFile; // .dbf
    // Coordinate system (.prj) and code page (.cpg) names taken beside a source, as
    // {extension, path}; always empty for a target.
    std::vector<std::pair<std::string, std::string>> sidecars;

    // An existing set: each file under its lower-case extension, or the upper-case
    // one when only that exists (files of old DOS and Windows tools on a
    // case-sensitive disk), in the order shapelib itself tries them. Whatever is
    // under a name counts (a folder, a pipe): ShapeReader refuses such a set.
    static ShapeSet Source(const std::string& baseName);
    // The names a new set gets: lower-case extensions.
    static ShapeSet Target(const std::string& baseName);

    // layer + extension.
    std::string file(const std::string& extension) const { return layer + extension; }
    // Every file of the set named above, sidecars included.
    std::vector<std::string> files() const;
};

// The layer name that shapelib derives from a name before it adds ".shp" and ".shx".
std::string ShapelibLayerName(const std::string& name);

} // namespace korvel
