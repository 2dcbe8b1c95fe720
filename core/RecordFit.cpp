#include "RecordFit.h"

#include "ShapeTypes.h"

namespace korvel {

bool CanCarry(const SHPObject& record, std::int32_t target) {
    if (record.nSHPType == SHPT_NULL || !IsTargetTypeOf(record.nSHPType, target))
        return false;
    if (record.nVertices < 1 || !record.padfX || !record.padfY)
        return false;
    // A Z or M target writes those values; a plain one never reads them.
    if (!IsPlainType(target) && (!record.padfZ || !record.padfM))
        return false;
    switch (target) {
    case SHPT_POINT:
    case SHPT_POINTZ:
    case SHPT_POINTM:
    case SHPT_MULTIPOINT:
    case SHPT_MULTIPOINTZ:
    case SHPT_MULTIPOINTM:
        return true;
    default:
        // Arcs and polygons: at least one part, each starting inside the vertices.
        if (record.nParts < 1 || !record.panPartStart)
            return false;
        for (int i = 0; i < record.nParts; ++i)
            if (record.panPartStart[i] < 0 || record.panPartStart[i] >= record.nVertices)
                return false;
        return true;
    }
}

} // namespace korvel
