#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shapefile/ShapeSet.h"

namespace korvel {

// What a preview tells about a set beside its drawing. The header's part is known
// as soon as the set is open; the record counts once every record has been read.
struct SetFacts {
    std::int32_t shapeType = 0;
    int recordCount = 0;  // as the index says
    int nullRecords = 0;  // records of the null type
    int emptyRecords = 0; // records of the set's type without a vertex
    int unreadableRecords = 0;
    bool recordsCounted = false; // the counts above are final

    // The header's bounding box: X, Y, Z, M.
    double lower[4] = {0, 0, 0, 0};
    double upper[4] = {0, 0, 0, 0};

    // The .prj: its text, and the name of the coordinate system it starts with.
    bool hasCoordinateSystem = false;
    std::string coordinateSystemText;
    std::string coordinateSystemName;
    bool geographic = false; // longitude and latitude in degrees

    // The .cpg, trimmed.
    bool hasCodePage = false;
    std::string codePage;

    bool hasAttributes = false;

    struct File {
        std::string extension; // ".shp" ...
        std::string path;
        bool exists = false;
        std::uint64_t size = 0;
    };
    // .shp, .shx, .dbf, .prj, .cpg, each whether it is there or not.
    std::vector<File> files;
};

// The coordinate system of a WKT text (a .prj): the quoted name of its outermost
// PROJCS or GEOGCS (or the newer PROJCRS, GEOGCRS, GEODCRS), and whether that is a
// geographic one. Nothing for a text that is none of these.
struct CoordinateSystem {
    std::string name;
    bool geographic = false;
};
std::optional<CoordinateSystem> ParseCoordinateSystem(const std::string& wkt);

// The facts that need no record: sidecars, file sizes. The header's part is
// filled by the reader (PreviewRead.h).
SetFacts SidecarFacts(const ShapeSet& set);

// Whether records of this type carry Z values / M values.
bool TypeHasZ(std::int32_t code);
bool TypeHasM(std::int32_t code);

} // namespace korvel
