#include "commit/WorkingNames.h"

#include <cstdint>

#include "os/FileSystem.h"
#include "shapefile/SetExtensions.h"
#include "shapefile/ShapeSet.h"

namespace korvel {

namespace {

// FNV-1a: stable across runs, builds and platforms, which the names must be.
std::uint64_t Hash(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string Hex(std::uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
    return text;
}

} // namespace

WorkingNames::WorkingNames(const std::string& layer) : WorkingNames(layer, true) {}

WorkingNames::WorkingNames(const std::string& layer, bool folded) : layer_(layer) {
    const std::size_t start = os::FileNameStart(layer);
    folder_ = layer.substr(0, start);
    name_ = layer.substr(start);
    prefix_ = folder_ + "~korvel-" + Hex(Hash(folded ? os::FoldedName(name_) : os::ComparableName(name_)));
}

std::optional<WorkingNames> WorkingNames::spelledNames() const {
    WorkingNames spelled(layer_, false);
    if (spelled.prefix_ == prefix_)
        return std::nullopt;
    return spelled;
}

WorkingNames WorkingNames::spelledAs(const std::string& name) const {
    WorkingNames other = *this;
    other.layer_ = folder_ + name;
    other.name_ = name;
    return other;
}

std::vector<std::string> WorkingNames::leftovers(bool otherCaseBackups) const {
    std::vector<std::string> names;
    for (const std::string& e : kSetExtensions)
        names.push_back(newFile(e));
    for (const std::string& e : kSidecarExtensions)
        names.push_back(newFile(e));
    for (const std::string& e : kSetExtensions)
        names.push_back(backupFile(e));
    for (const std::string& e : kSidecarExtensions)
        names.push_back(backupFile(e));
    for (const std::string& e : kSpatialIndexExtensions)
        names.push_back(backupFile(e));
    // Backups of earlier files in another letter case (see OtherCaseExtensions).
    if (otherCaseBackups)
        for (const std::string& e : OtherCaseExtensions(backupFile("")))
            names.push_back(backupFile(e));
    names.push_back(journalFile());
    return names;
}

} // namespace korvel

namespace korvel {

std::optional<std::uint32_t> SetPermissionBits(const WorkingNames& names) {
    // Asked of the names, never through an open file: a reader waiting for another
    // run's commit asks again and again, and on Windows a file held open, however
    // briefly, cannot be replaced by that commit.
    for (const std::string& extension : kSetExtensions)
        if (os::KindOfName(names.finalFile(extension)) == os::FileKind::Regular)
            if (const auto permissions = os::PermissionsOf(names.finalFile(extension)))
                return permissions->mode & 0666;
    return std::nullopt;
}

} // namespace korvel
