/*
 * Gathers what can be told about a set from its files without reading a record. SidecarFacts()
 * notes the presence and size of five files, then reads the .prj and .cpg through ReadSmallFile()
 * and Trimmed(). ParseCoordinateSystem() takes the name and kind of the coordinate system from the
 * start of the .prj text. A file that is absent or cannot be read leaves its facts at their
 * defaults.
 */
#include "preview/SetFacts.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ShapeTypes.h"
#include "os/FileSystem.h"
#include "shapefile/SetExtensions.h"

namespace korvel {

namespace {

// The casts to unsigned char matter: std::isspace is undefined for negative values, which bytes of
// UTF-8 text can be where char is signed.
std::string Trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // A UTF-8 byte order mark, as some editors write it, is no part of the text.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        begin = 3;
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// A sidecar is a few lines; anything longer is not read whole.
constexpr std::size_t kSidecarLimit = 64 * 1024;

// Gives nothing for a path that is not a regular file or cannot be opened. An empty file gives an
// empty string, and a longer one is cut at 65536 bytes.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    if (os::KindOf(path) != os::FileKind::Regular)
        return std::nullopt;
    std::ifstream in(os::NativePath(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(kSidecarLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// `word` must be in capitals, as only the text is converted. A further character has to follow
// that is no letter, digit or underscore: "projcs[" matches PROJCS, while "PROJCSX[" and a bare
// "PROJCS" do not.
bool StartsWithWord(const std::string& text, std::size_t at, const char* word) {
    std::size_t i = 0;
    for (; word[i]; ++i) {
        if (at + i >= text.size() ||
            std::toupper(static_cast<unsigned char>(text[at + i])) != static_cast<unsigned char>(word[i]))
            return false;
    }
    return at + i < text.size() && !std::isalnum(static_cast<unsigned char>(text[at + i])) && text[at + i] != '_';
}

} // namespace

std::optional<CoordinateSystem> ParseCoordinateSystem(const std::string& wkt) {
    const std::string text = Trimmed(wkt);
    struct Keyword {
        const char* word;
        bool geographic;
    };
    static const Keyword kKeywords[] = {{"PROJCS", false},       {"PROJCRS", false},   {"PROJECTEDCRS", false},
                                        {"GEOGCS", true},        {"GEOGCRS", true},    {"GEODCRS", true},
                                        {"GEOGRAPHICCRS", true}, {"GEODETICCRS", true}};
    // Whole words are compared at the very start, so at most one keyword matches and a GEOGCS
    // nested inside a PROJCS plays no part.
    for (const Keyword& keyword : kKeywords) {
        if (!StartsWithWord(text, 0, keyword.word))
            continue;
        std::size_t at = std::char_traits<char>::length(keyword.word);
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        // WKT allows either kind of bracket, with space before it.
        if (at >= text.size() || (text[at] != '[' && text[at] != '('))
            return std::nullopt;
        const std::size_t open = text.find('"', at);
        if (open == std::string::npos)
            return std::nullopt;
        const std::size_t close = text.find('"', open + 1);
        if (close == std::string::npos)
            return std::nullopt;
        // For GEOGCS["WGS 84",... the quotes are at 7 and 14, so six characters from 8 are taken:
        // WGS 84, geographic.
        return CoordinateSystem{text.substr(open + 1, close - open - 1), keyword.geographic};
    }
    return std::nullopt;
}

SetFacts SidecarFacts(const ShapeSet& set) {
    SetFacts facts;
    // A path listed in the set's sidecars goes before the one built from the extension.
    auto sidecar = [&](const std::string& extension) -> std::string {
        for (const auto& [ext, path] : set.sidecars)
            if (ext == extension)
                return path;
        return set.file(extension);
    };
    // The order is fixed: the code below picks .dbf, .prj and .cpg by the positions 2, 3 and 4.
    const std::pair<std::string, std::string> files[] = {{".shp", set.shapeFile},
                                                         {".shx", set.indexFile},
                                                         {".dbf", set.attributeFile},
                                                         {".prj", sidecar(".prj")},
                                                         {".cpg", sidecar(".cpg")}};
    for (const auto& [extension, path] : files) {
        SetFacts::File file{extension, path};
        std::error_code error;
        // The error_code overload keeps a missing file from throwing; it stays listed with exists
        // false and size 0.
        const std::uintmax_t size = std::filesystem::file_size(os::NativePath(path), error);
        if (!error) {
            file.exists = true;
            file.size = size;
        }
        facts.files.push_back(file);
    }
    facts.hasAttributes = facts.files[2].exists;
    if (facts.files[3].exists) {
        if (const std::optional<std::string> text = ReadSmallFile(facts.files[3].path)) {
            // Set even when the text is not recognised below: the text is then kept and the name
            // stays empty.
            facts.hasCoordinateSystem = true;
            facts.coordinateSystemText = Trimmed(*text);
            if (const std::optional<CoordinateSystem> system = ParseCoordinateSystem(*text)) {
                facts.coordinateSystemName = system->name;
                facts.geographic = system->geographic;
            }
        }
    }
    if (facts.files[4].exists) {
        if (const std::optional<std::string> text = ReadSmallFile(facts.files[4].path)) {
            facts.hasCodePage = true;
            facts.codePage = Trimmed(*text);
        }
    }
    return facts;
}

bool TypeHasZ(std::int32_t code) { return HasZ(code); }

// The Z types of the shapefile format have a place for M as well, so they count here beside the
// purely measured ones.
bool TypeHasM(std::int32_t code) { return HasZ(code) || IsMeasuredType(code); }

} // namespace korvel
