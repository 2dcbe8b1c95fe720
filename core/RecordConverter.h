#pragma once

#include <array>
#include <cstdint>

#include "ShapeReader.h"

namespace korvel {

// The measure that the shapefile format reads as "no data": any value below -1e38.
// Written for every vertex of a record that gets an M type but had no measures.
inline constexpr double kNoDataMeasure = -1.0e39;

// Turns source records into records of one target type. Works out once, per record
// type, what becomes of records of that type, so that a record costs a table look-up.
class RecordConverter {
public:
    explicit RecordConverter(std::int32_t target);

    // Whether the target can hold the record's geometry: false for null records,
    // records without a vertex (or, for arcs and polygons, a part) and records of a
    // type the target's kind cannot take without loss.
    bool carries(const SHPObject& record) const { return route(record) != Route::Null; }
    // Whether records of this type can go to the target at all, given their geometry.
    bool takesType(std::int32_t type) const {
        return type >= 0 && type < static_cast<std::int32_t>(routes_.size()) && routes_[type] != Route::Null;
    }

    // What the target gets for `record` (null when it could not be read): the record
    // itself retyped, a new object holding its geometry in the target's kind (a point
    // as a multipoint of one vertex, a multipoint of one vertex as a point), or a null
    // record when it does not carry it.
    // Every record of an M type leaves with measures, the no-data measure where the
    // source had none: shapelib writes the M section only for such records.
    ShapeObject convert(ShapeObject record) const;

private:
    enum class Route : unsigned char { Null, Retype, PointToMultiPoint, MultiPointToPoint };

    Route route(const SHPObject& record) const;
    ShapeObject retype(ShapeObject record) const;
    ShapeObject rebuild(const SHPObject& record) const;

    std::int32_t target_;
    bool needsParts_;
    bool hasMeasures_;
    std::array<Route, 32> routes_{}; // by the record's own type code
};

} // namespace korvel
