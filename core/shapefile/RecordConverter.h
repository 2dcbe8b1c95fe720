#pragma once

#include <array>
#include <cstdint>

#include "shapefile/ShapeReader.h"

namespace korvel {

// The measure that the shapefile format reads as "no data": any value below -1e38.
// Written for every vertex of a record that gets an M type but had no measures.
inline constexpr double kNoDataMeasure = -1.0e39;

// Turns source records into records of one target type. Works out once, per record
// type, what becomes of records of that type, so that a record costs a table look-up.
class RecordConverter {
public:
    // How a record reaches the target; Null: as a null record; Empty: as a record of
    // the target's type without a vertex.
    enum class Route : unsigned char { Null, Retype, PointToMultiPoint, MultiPointToPoint, Empty };

    explicit RecordConverter(std::int32_t target);

    // Null when the target cannot hold the record's geometry: for null records
    // (and a null pointer: a record that could not be read), arcs and polygons with
    // vertices but no part, and records of a type the target's kind cannot take
    // without loss (a point target cannot hold a multipoint without a vertex either).
    // Empty for a multipoint, arc, polygon or multipatch without a vertex that the
    // target takes: an empty geometry, which the format writes as such (GIS tools read
    // it as EMPTY), not a missing one. Worked out once per record and handed to
    // convert().
    // Inline, as convert() for the common route: both run once per record.
    Route route(const SHPObject* record) const {
        if (!record || !takesType(record->nSHPType))
            return Route::Null;
        const Route r = routes_[record->nSHPType];
        // A record without a vertex is an empty geometry of its kind; only a point
        // cannot be empty.
        if (record->nVertices < 1)
            return r == Route::MultiPointToPoint ? Route::Null : Route::Empty;
        // Vertices without a part to hold them (arcs and polygons) give no geometry;
        // shapelib itself refuses part starts outside the vertices.
        if (!record->padfX || !record->padfY || (needsParts_ && (record->nParts < 1 || !record->panPartStart)))
            return Route::Null;
        return r == Route::MultiPointToPoint && record->nVertices != 1 ? Route::Null : r;
    }
    // Whether records of this type can go to the target at all, given their geometry.
    bool takesType(std::int32_t type) const {
        return type >= 0 && type < static_cast<std::int32_t>(routes_.size()) && routes_[type] != Route::Null;
    }

    // What the target gets for `record` on its `route`: the record itself retyped, a
    // new object holding its geometry in the target's kind (a point as a multipoint
    // of one vertex, a multipoint of one vertex as a point), a record of the target's
    // type without a vertex, or a null record.
    // Every record of an M type leaves with measures, the no-data measure where the
    // source had none: shapelib writes the M section only for such records.
    ShapeObject convert(ShapeObject record, Route route) const {
        if (route == Route::Retype) {
            // shapelib's arrays are there for every vertex: it allocates all four in
            // normal reads, and fast reads (see ShapeReader) are only used where the
            // target reads no Z or M, or for point files, whose points always carry
            // all four.
            record->nSHPType = target_;
            if (hasMeasures_)
                giveMeasures(*record);
            return record;
        }
        return build(record.get(), route);
    }

private:
    // What convert() makes anew for the routes other than Retype; `record` may be
    // null on the Null route.
    ShapeObject build(const SHPObject* record, Route route) const;
    static void giveMeasures(SHPObject& record);
    ShapeObject rebuild(const SHPObject& record) const;
    ShapeObject empty() const;

    std::int32_t target_;
    bool needsParts_;
    bool hasMeasures_;
    std::array<Route, 32> routes_{}; // by the record's own type code
};

} // namespace korvel
