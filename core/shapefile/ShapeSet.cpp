#include "shapefile/ShapeSet.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "os/FileSystem.h"

namespace korvel {

namespace {

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A name of the set and what is under it. Anything under the name counts, a pipe
// or a folder too: the set is then refused for it (ShapeReader) rather than
// quietly made of other files.
struct Found {
    std::string path;
    os::FileFacts facts;
};

// The lower-case name when that file exists or neither does; else the upper-case
// one. Each name is looked up once.
Found Existing(const std::string& layer, const std::string& extension) {
    Found lower{layer + extension, os::FactsOf(layer + extension)};
    if (lower.facts.kind != os::FileKind::Missing)
        return lower;
    Found upper{layer + Upper(extension), {}};
    upper.facts = os::FactsOf(upper.path);
    return upper.facts.kind != os::FileKind::Missing ? upper : lower;
}

} // namespace

ShapeSet ShapeSet::Source(const std::string& baseName) {
    ShapeSet set;
    set.layer = SetBaseName(baseName);
    for (auto [extension, path] : {std::pair(".shp", &set.shapeFile), std::pair(".shx", &set.indexFile),
                                   std::pair(".dbf", &set.attributeFile)}) {
        Found found = Existing(set.layer, extension);
        *path = std::move(found.path);
        set.found.push_back(found.facts);
    }
    for (const std::string& extension : kSidecarExtensions) {
        Found found = Existing(set.layer, extension);
        if (found.facts.kind == os::FileKind::Missing)
            continue;
        set.sidecars.emplace_back(extension, std::move(found.path));
        set.found.push_back(found.facts);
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

namespace {

// Every spelling of a lower-case extension but that one: ".shP", ".sHp" ... ".SHP".
std::vector<std::string> OtherSpellings(const std::string& extension) {
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < extension.size(); ++i)
        if (std::islower(static_cast<unsigned char>(extension[i])))
            letters.push_back(i);
    std::vector<std::string> spellings;
    for (unsigned mask = 1; mask < (1u << letters.size()); ++mask) {
        std::string spelled = extension;
        for (std::size_t bit = 0; bit < letters.size(); ++bit)
            if (mask & (1u << bit))
                spelled[letters[bit]] =
                    static_cast<char>(std::toupper(static_cast<unsigned char>(spelled[letters[bit]])));
        spellings.push_back(spelled);
    }
    return spellings;
}

// Whether a folder ignores letter case, asked once per folder: the answer lists the
// folder, and a batch commits many sets into one, each asking several times.
bool FolderFoldsCase(const std::string& folder) {
    static std::mutex lock;
    static std::map<os::FileIdentity, bool> known;
    const std::optional<os::FileIdentity> id = os::IdentityOf(folder.empty() ? std::string(".") : folder);
    if (!id)
        return os::FoldsCase(folder);
    {
        const std::lock_guard<std::mutex> held(lock);
        if (const auto it = known.find(*id); it != known.end())
            return it->second;
    }
    const bool folds = os::FoldsCase(folder);
    const std::lock_guard<std::mutex> held(lock);
    known[*id] = folds;
    return folds;
}

} // namespace

// A folder whose entries take at most this many bytes is listed in a call or two;
// a larger one (a batch's output folder of thousands of files) costs more to list
// than looking each spelling up.
constexpr std::uint64_t kListedFolderBytes = 16 * 1024;

namespace {

// In the order of the tables (the set's own files first), then by spelling.
void SortByTable(std::vector<std::string>& found) {
    const auto rank = [](const std::string& extension) {
        std::size_t place = 0;
        for (const auto* table : {&kSetExtensions, &kSidecarExtensions, &kSpatialIndexExtensions})
            for (const std::string& known : *table) {
                if (known == LowerCaseExtension(extension))
                    return std::pair(place, extension);
                ++place;
            }
        return std::pair(place, extension);
    };
    std::sort(found.begin(), found.end(),
              [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
}

// One listing of `folder`: for each of `stems` (file names without extension),
// the other-case extensions found with it, in the order of `stems`.
std::vector<std::vector<std::string>> ListOtherCase(const std::string& folder, const std::vector<std::string>& stems) {
    std::map<std::string, std::size_t> place;
    for (std::size_t i = 0; i < stems.size(); ++i)
        place.emplace(stems[i], i);
    std::vector<std::vector<std::string>> found(stems.size());
    std::error_code code;
    for (std::filesystem::directory_iterator it(os::NativePath(folder), code), end; !code && it != end;
         it.increment(code)) {
        const std::string name = os::Utf8Name(it->path().filename());
        if (name.size() <= 4)
            continue;
        const std::string extension = name.substr(name.size() - 4);
        const std::string lower = LowerCaseExtension(extension);
        if (extension == lower || !IsSetExtension(lower))
            continue;
        if (const auto stem = place.find(name.substr(0, name.size() - 4)); stem != place.end())
            found[stem->second].push_back(extension);
    }
    return found;
}

// Each spelling of `layer`'s extensions looked up by its name: a few dozen looks,
// whatever the folder holds. Listing it cost its whole size for every set a batch
// writes into it, several times a set.
std::vector<std::string> LookUpOtherCase(const std::string& layer) {
    std::vector<std::string> found;
    for (const auto* table : {&kSetExtensions, &kSidecarExtensions, &kSpatialIndexExtensions})
        for (const std::string& extension : *table)
            for (const std::string& spelled : OtherSpellings(extension))
                if (os::KindOf(layer + spelled) != os::FileKind::Missing)
                    found.push_back(spelled);
    if (found.empty() || FolderFoldsCase(os::FolderOf(layer)))
        return {};
    SortByTable(found);
    return found;
}

} // namespace

std::vector<std::string> OtherCaseExtensions(const std::string& layer) {
    return OtherCaseExtensionsOfAll({layer}).front();
}

std::vector<std::vector<std::string>> OtherCaseExtensionsOfAll(const std::vector<std::string>& layers) {
    if (layers.empty())
        return {};
    const std::string folder = os::FolderOf(layers.front());
    // One listing serves every set only while it costs no more than their lookups
    // would: the folder's size against the budget of a listing for each set. A
    // folder whose size is not known is looked in name by name.
    const std::optional<os::FileRecord> folderRecord = os::RecordOf(folder.empty() ? std::string(".") : folder);
    if (!folderRecord || folderRecord->size > kListedFolderBytes * layers.size()) {
        std::vector<std::vector<std::string>> each;
        each.reserve(layers.size());
        for (const std::string& layer : layers)
            each.push_back(LookUpOtherCase(layer));
        return each;
    }
    std::vector<std::string> stems;
    stems.reserve(layers.size());
    for (const std::string& layer : layers)
        stems.push_back(layer.substr(os::FileNameStart(layer)));
    std::vector<std::vector<std::string>> found = ListOtherCase(folder, stems);
    const bool any = std::any_of(found.begin(), found.end(), [](const auto& f) { return !f.empty(); });
    if (any && FolderFoldsCase(folder))
        return std::vector<std::vector<std::string>>(layers.size());
    for (std::vector<std::string>& extensions : found)
        SortByTable(extensions);
    return found;
}

std::vector<std::string> ShapeSet::files() const {
    std::vector<std::string> all{shapeFile, indexFile, attributeFile};
    for (const auto& sidecar : sidecars)
        all.push_back(sidecar.second);
    return all;
}

} // namespace korvel
