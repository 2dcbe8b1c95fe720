#pragma once

#include <string>
#include <utility>
#include <vector>

#include "os/FileSystem.h"
#include "shapefile/PathExtension.h"
#include "shapefile/SetExtensions.h"

namespace korvel {

// The files of one shape file set, all named from one base name: the name less one
// set extension (SetBaseName), plus each file's own extension. A dot anywhere else
// in the name belongs to it: "roads.v2" is a set of its own beside "roads".
struct ShapeSet {
    std::string layer;
    std::string shapeFile;     // .shp
    std::string indexFile;     // .shx
    std::string attributeFile; // .dbf
    // Coordinate system (.prj) and code page (.cpg) names taken beside a source, as
    // {extension, path}; always empty for a target.
    std::vector<std::pair<std::string, std::string>> sidecars;
    // What Source found under each name of files(), in that order, from the one
    // look it took at each (the kind, and the identity, size and time of the file
    // behind any symbolic link): what a caller that opens the set right away need
    // not ask again. Empty for a set named any other way.
    std::vector<os::FileFacts> found;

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
    // What Source found under files()[index]; nothing for a set it did not make.
    const os::FileFacts* foundAt(std::size_t index) const { return index < found.size() ? &found[index] : nullptr; }
};

// The extensions, as the folder spells them, of the files named `layer` plus one
// of the set's extensions in another letter case than the lower-case one (".SHP",
// ".Prj"), as old DOS and Windows tools wrote them: files of the set of that name,
// which a commit replaces along with the rest. Nothing where the folder ignores
// case: every spelling there names the lower-case file.
std::vector<std::string> OtherCaseExtensions(const std::string& layer);
// The same for several sets of one folder at once, in the order of `layers`: from
// one listing of the folder (a few calls however many sets: in a batch's output
// folder, looking up each spelling of each set costs more), unless the folder is
// so large for so few sets that each set's own look costs less.
std::vector<std::vector<std::string>> OtherCaseExtensionsOfAll(const std::vector<std::string>& layers);

// The name to hand shapelib for the set `layer`. shapelib cuts whatever follows the
// last "." of the name before it adds ".shp" and ".shx"; a name that ends in
// ".shp" makes that cut land exactly there, whatever dots the layer holds. (It
// never looks at a name's first byte: the empty layer, the file ".shp", is named
// from the folder.)
inline std::string ShapelibName(const std::string& layer) { return (layer.empty() ? "./" : layer) + ".shp"; }

} // namespace korvel
