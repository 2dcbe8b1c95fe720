#include "shapefile/RecordConverter.h"

#include <algorithm>

#include "ShapeTypes.h"

namespace korvel {

namespace {

// shapelib writes the M section of a record only when it says measures are used.
void GiveMeasures(SHPObject& record) {
    if (record.bMeasureIsUsed)
        return;
    std::fill(record.padfM, record.padfM + record.nVertices, kNoDataMeasure);
    record.dfMMin = record.dfMMax = kNoDataMeasure;
    record.bMeasureIsUsed = 1;
}

ShapeObject NullRecord() { return ShapeObject(SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)); }

} // namespace

RecordConverter::RecordConverter(std::int32_t target)
    : target_(target), needsParts_(!IsPointType(target) && !IsMultiPointType(target)),
      hasMeasures_(IsMeasuredType(target)) {
    for (std::int32_t type = 1; type < static_cast<std::int32_t>(routes_.size()); ++type) {
        if (IsTargetTypeOf(type, target))
            routes_[type] = Route::Retype;
        else if (IsPointType(type) && IsMultiPointType(target))
            routes_[type] = Route::PointToMultiPoint;
        else if (IsMultiPointType(type) && IsPointType(target))
            routes_[type] = Route::MultiPointToPoint;
    }
}

RecordConverter::Route RecordConverter::route(const SHPObject* source) const {
    if (!source || !takesType(source->nSHPType))
        return Route::Null;
    const SHPObject& record = *source;
    const Route r = routes_[record.nSHPType];
    // A record without a vertex is an empty geometry of its kind; only a point
    // cannot be empty.
    if (record.nVertices < 1)
        return r == Route::MultiPointToPoint ? Route::Null : Route::Empty;
    // Vertices without a part to hold them (arcs and polygons) give no geometry;
    // shapelib itself refuses part starts outside the vertices.
    if (!record.padfX || !record.padfY || (needsParts_ && (record.nParts < 1 || !record.panPartStart)))
        return Route::Null;
    return r == Route::MultiPointToPoint && record.nVertices != 1 ? Route::Null : r;
}

ShapeObject RecordConverter::convert(ShapeObject record, Route route) const {
    switch (route) {
    case Route::Retype:
        return retype(std::move(record));
    case Route::PointToMultiPoint:
    case Route::MultiPointToPoint:
        return rebuild(*record);
    case Route::Empty:
        return empty();
    case Route::Null:
        break;
    }
    return NullRecord();
}

ShapeObject RecordConverter::retype(ShapeObject record) const {
    // shapelib's arrays are there for every vertex: it allocates all four in normal
    // reads, and fast reads (see ShapeReader) are only used where the target reads no
    // Z or M, or for point files, whose points always carry all four.
    record->nSHPType = target_;
    if (hasMeasures_)
        GiveMeasures(*record);
    return record;
}

ShapeObject RecordConverter::rebuild(const SHPObject& record) const {
    // A fast read leaves the Z and M arrays of a record without them unset: take
    // them only where the record's type says they were read.
    const int n = record.nVertices;
    const double* z = HasZ(record.nSHPType) ? record.padfZ : nullptr;
    const double* m = record.bMeasureIsUsed ? record.padfM : nullptr;
    ShapeObject built(SHPCreateObject(target_, -1, 0, nullptr, nullptr, n, record.padfX, record.padfY, z, m));
    if (built && hasMeasures_)
        GiveMeasures(*built);
    return built;
}

ShapeObject RecordConverter::empty() const {
    // No vertex; an M type still gets its M range. shapelib gives arcs and polygons
    // one part starting at 0, which is what GDAL reads as LINESTRING EMPTY or
    // POLYGON EMPTY (a record without any part it reads as no geometry at all).
    ShapeObject built(SHPCreateObject(target_, -1, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
    if (built && hasMeasures_)
        GiveMeasures(*built);
    return built;
}

} // namespace korvel
