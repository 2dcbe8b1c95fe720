#pragma once

#include <string>
#include <vector>

namespace korvel {

// Every extension a shape file set may have, by role: the one table of them.

// The set itself: geometry, index and attribute table.
inline const std::vector<std::string> kSetExtensions{".shp", ".shx", ".dbf"};
// Sidecars that travel with the data: the coordinate system and the code page of
// the attribute table.
inline const std::vector<std::string> kSidecarExtensions{".prj", ".cpg"};
// Spatial indexes: never copied (the new record offsets would make them wrong),
// only removed where they would describe an earlier set.
inline const std::vector<std::string> kSpatialIndexExtensions{".sbn", ".sbx", ".qix"};

// `extension` with its ASCII letters in lower case, as the tables above spell it.
inline std::string LowerCaseExtension(std::string extension) {
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Whether `extension` (lower case, with its ".") is one of the above.
inline bool IsSetExtension(const std::string& extension) {
    for (const auto* table : {&kSetExtensions, &kSidecarExtensions, &kSpatialIndexExtensions})
        for (const std::string& known : *table)
            if (extension == known)
                return true;
    return false;
}

} // namespace korvel
