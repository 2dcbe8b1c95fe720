#pragma once

#include <memory>
#include <optional>

#include "os/FileSystem.h"
#include "shapefile/ShapeReader.h"
#include "shapefile/ShapeSet.h"

namespace korvel {

// A source set that a look opened and kept open for the conversion that follows
// it at once (the command line converting one set): the conversion reads it as it
// is instead of opening the set again, which for a large set means reading and
// decoding its whole index (.shx) a second time. Kept with what the .shp and .shx
// were when the look found them, just before it opened them (the files behind any
// symbolic link), so that a set changed or replaced since is opened afresh.
// Destroyed on the thread that made it.
struct KeptSource {
    ShapeSet set;
    std::unique_ptr<ShapeReader> reader;
    std::optional<os::FileRecord> shapeFile;
    std::optional<os::FileRecord> indexFile;

    // Whether the set's names still name the files that were opened, not written
    // to since.
    bool unchanged() const {
        return shapeFile && indexFile && os::FactsOf(set.shapeFile).record == shapeFile &&
               os::FactsOf(set.indexFile).record == indexFile;
    }
};

} // namespace korvel
