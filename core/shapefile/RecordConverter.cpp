#include "shapefile/RecordConverter.h"

#include <algorithm>

#include "ShapeTypes.h"

namespace korvel {

namespace {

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

ShapeObject RecordConverter::build(const SHPObject* record, Route route) const {
    switch (route) {
    case Route::Retype: // convert() does that itself
    case Route::Null:
        break;
    case Route::PointToMultiPoint:
    case Route::MultiPointToPoint:
        return rebuild(*record);
    case Route::Empty:
        return empty();
    }
    return NullRecord();
}

// shapelib writes the M section of a record only when it says measures are used.
void RecordConverter::giveMeasures(SHPObject& record) {
    if (record.bMeasureIsUsed)
        return;
    std::fill(record.padfM, record.padfM + record.nVertices, kNoDataMeasure);
    record.dfMMin = record.dfMMax = kNoDataMeasure;
    record.bMeasureIsUsed = 1;
}

ShapeObject RecordConverter::rebuild(const SHPObject& record) const {
    // A fast read leaves the Z and M arrays of a record without them unset: take
    // them only where the record's type says they were read.
    const int n = record.nVertices;
    const double* z = HasZ(record.nSHPType) ? record.padfZ : nullptr;
    const double* m = record.bMeasureIsUsed ? record.padfM : nullptr;
    ShapeObject built(SHPCreateObject(target_, -1, 0, nullptr, nullptr, n, record.padfX, record.padfY, z, m));
    if (built && hasMeasures_)
        giveMeasures(*built);
    return built;
}

ShapeObject RecordConverter::empty() const {
    // No vertex; an M type still gets its M range. shapelib gives arcs and polygons
    // one part starting at 0, which is what GDAL reads as LINESTRING EMPTY or
    // POLYGON EMPTY (a record without any part it reads as no geometry at all).
    ShapeObject built(SHPCreateObject(target_, -1, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
    if (built && hasMeasures_)
        giveMeasures(*built);
    return built;
}

} // namespace korvel
