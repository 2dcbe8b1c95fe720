#pragma once

#include <shapefil.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shapefile/ShapeSet.h"
#include "shapefile/ShapelibHooks.h"

namespace korvel {

struct ShapeObjectDeleter {
    void operator()(SHPObject* o) const { SHPDestroyObject(o); }
};
using ShapeObject = std::unique_ptr<SHPObject, ShapeObjectDeleter>;

// A source shape file pair opened read-only through our file hooks: shapelib's
// complaints are recorded, not printed, and an index that claims more records than
// it holds is refused before shapelib reserves memory for them. A set with anything
// but a regular file under one of its names (.shp, .shx, .dbf, .prj, .cpg), as
// ShapeSet::Source found them or else as they are now, is refused at once: a
// named pipe would hold the reader in open() until a writer came, a device such
// as /dev/zero would feed it without end. The handle is closed before the hooks
// it reports to go away.
class ShapeReader {
public:
    explicit ShapeReader(const ShapeSet& set);
    ~ShapeReader() { close(); }
    ShapeReader(const ShapeReader&) = delete;
    ShapeReader& operator=(const ShapeReader&) = delete;

    bool isOpen() const { return handle_ != nullptr; }
    // Why the set could not be opened, as the line that follows "..cannot open"
    // (see text/FailureReason.h); nothing when open, or when the cause is unknown (a
    // file that shapelib found broken).
    const std::optional<std::string>& failureReason() const { return failureReason_; }
    int recordCount() const { return recordCount_; }
    std::int32_t shapeType() const { return shapeType_; }
    // The header's bounding box: X, Y, Z, M.
    void bounds(double lower[4], double upper[4]) const {
        for (int i = 0; i < 4; ++i) {
            lower[i] = lower_[i];
            upper[i] = upper_[i];
        }
    }
    // The files shapelib opened (the .shp and .shx under the names it found).
    const std::vector<std::string>& openedFiles() const { return io_.openedPaths(); }
    // The first of them that another program wrote to while it was read (until
    // now, or until it was closed); asked before close(). Nothing when none was.
    std::optional<std::string> writtenSinceOpened() const { return io_.writtenSinceOpened(); }

    // Records then arrive in one object that the handle keeps and reuses: no
    // allocation per record. In that mode shapelib leaves the Z and M arrays of a
    // record that has none unset (null for arcs, polygons and multipoints).
    void useFastReads() { SHPSetFastModeReadObject(handle_, 1); }
    // Null when the record cannot be read.
    ShapeObject read(int index) { return ShapeObject(SHPReadObject(handle_, index)); }

    void close();

private:
    // Declared first: outlives the handle. Regular files only, also for a name
    // swapped for a pipe after the look at the set.
    ShapelibHooks io_{ShapelibHooks::kDefaultBufferSize, ShapelibHooks::Files::RegularOnly};
    SHPHandle handle_ = nullptr;
    int recordCount_ = 0;
    std::int32_t shapeType_ = SHPT_NULL;
    double lower_[4] = {0, 0, 0, 0};
    double upper_[4] = {0, 0, 0, 0};
    std::optional<std::string> failureReason_;
};

} // namespace korvel
