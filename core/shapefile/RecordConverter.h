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
    Route route(const SHPObject* record) const;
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
    ShapeObject convert(ShapeObject record, Route route) const;

private:
    ShapeObject retype(ShapeObject record) const;
    ShapeObject rebuild(const SHPObject& record) const;
    ShapeObject empty() const;

    std::int32_t target_;
    bool needsParts_;
    bool hasMeasures_;
    std::array<Route, 32> routes_{}; // by the record's own type code
};

} // namespace korvel
