#include "shapefile/ShapeSet.h"

#include <cctype>

#include "os/FileSystem.h"

namespace korvel {

namespace {

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Anything under the name counts, a pipe or a folder too: the set is then refused
// for it (ShapeReader) rather than quietly made of other files.
bool IsFile(const std::string& path) { return os::KindOf(path) != os::FileKind::Missing; }

// The lower-case name when that file exists or neither does; else the upper-case one.
std::string Existing(const std::string& layer, const std::string& extension) {
    const std::string lower = layer + extension;
    if (IsFile(lower))
        return lower;
    const std::string upper = layer + Upper(extension);
    return IsFile(upper) ? upper : lower;
}

} // namespace

ShapeSet ShapeSet::Source(const std::string& baseName) {
    ShapeSet set;
    set.layer = SetBaseName(baseName);
    set.shapeFile = Existing(set.layer, ".shp");
    set.indexFile = Existing(set.layer, ".shx");
    set.attributeFile = Existing(set.layer, ".dbf");
    for (const std::string& extension : kSidecarExtensions) {
        const std::string path = Existing(set.layer, extension);
        if (IsFile(path))
            set.sidecars.emplace_back(extension, path);
    }
    return set;
}

ShapeSet ShapeSet::Target(const std::string& baseName) {
    ShapeSet set;
    set.layer = SetBaseName(baseName);
    set.shapeFile = set.file(".shp");
    set.indexFile = set.file(".shx");
    set.attributeFile = set.file(".dbf");
    return set;
}

std::vector<std::string> ShapeSet::files() const {
    std::vector<std::string> all{shapeFile, indexFile, attributeFile};
    for (const auto& sidecar : sidecars)
        all.push_back(sidecar.second);
    return all;
}

} // namespace korvel
