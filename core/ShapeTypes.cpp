#include "ShapeTypes.h"

#include <algorithm>
#include <array>

namespace korvel {

std::int32_t TargetShapeType = 0;

namespace {

enum class Family { Null, Point, Arc, Polygon, MultiPoint, MultiPatch };

struct NamedType {
    std::int32_t code;
    const char* name;
    Family family;
};

// Ascending by code: the initial list is this table without the null type.
constexpr std::array<NamedType, 14> kTypes{{
    {0, "SHPT_NULL", Family::Null},
    {1, "SHPT_POINT", Family::Point},
    {3, "SHPT_ARC", Family::Arc},
    {5, "SHPT_POLYGON", Family::Polygon},
    {8, "SHPT_MULTIPOINT", Family::MultiPoint},
    {11, "SHPT_POINTZ", Family::Point},
    {13, "SHPT_ARCZ", Family::Arc},
    {15, "SHPT_POLYGONZ", Family::Polygon},
    {18, "SHPT_MULTIPOINTZ", Family::MultiPoint},
    {21, "SHPT_POINTM", Family::Point},
    {23, "SHPT_ARCM", Family::Arc},
    {25, "SHPT_POLYGONM", Family::Polygon},
    {28, "SHPT_MULTIPOINTM", Family::MultiPoint},
    {31, "SHPT_MULTIPATCH", Family::MultiPatch},
}};

const NamedType* Find(std::int32_t code) {
    auto it = std::find_if(kTypes.begin(), kTypes.end(),
                           [code](const NamedType& t) { return t.code == code; });
    return it == kTypes.end() ? nullptr : &*it;
}

// Target lists by family. Polygons and multipatches offer the arc types first:
// their conversion writes arcs.
std::vector<std::string> FamilyTargets(Family family) {
    switch (family) {
    case Family::Null:
        return {"SHPT_NULL"};
    case Family::Point:
        return {"SHPT_POINT", "SHPT_POINTZ", "SHPT_POINTM"};
    case Family::Arc:
        return {"SHPT_ARC", "SHPT_ARCZ", "SHPT_ARCM"};
    case Family::Polygon:
    case Family::MultiPatch:
        return {"SHPT_ARC",     "SHPT_ARCZ",     "SHPT_ARCM",
                "SHPT_POLYGON", "SHPT_POLYGONZ", "SHPT_POLYGONM"};
    case Family::MultiPoint:
        return {"SHPT_MULTIPOINT", "SHPT_MULTIPOINTZ", "SHPT_MULTIPOINTM"};
    }
    return {};
}

} // namespace

std::optional<std::string> ShapeTypeName(std::int32_t code) {
    if (const NamedType* t = Find(code))
        return std::string(t->name);
    return std::nullopt;
}

std::optional<std::int32_t> ShapeTypeCode(const std::string& name) {
    auto it = std::find_if(kTypes.begin(), kTypes.end(),
                           [&name](const NamedType& t) { return name == t.name; });
    if (it == kTypes.end())
        return std::nullopt;
    return it->code;
}

std::vector<std::string> TargetTypeNames(std::int32_t code) {
    const NamedType* t = Find(code);
    return t ? FamilyTargets(t->family) : std::vector<std::string>{};
}

std::optional<std::int32_t> TargetTypeCode(std::int32_t code) {
    const NamedType* t = Find(code);
    if (!t || t->family == Family::Null)
        return std::nullopt;
    // The first entry of the family's list, which is always a 2-D type.
    return ShapeTypeCode(FamilyTargets(t->family).front());
}

bool IsTargetTypeOf(std::int32_t source, std::int32_t target) {
    const std::optional<std::string> name = ShapeTypeName(target);
    if (!name || !TargetTypeCode(source))
        return false;
    const std::vector<std::string> names = TargetTypeNames(source);
    return std::find(names.begin(), names.end(), *name) != names.end();
}

std::vector<std::string> InitialTypeNames() {
    std::vector<std::string> names;
    for (const NamedType& t : kTypes)
        if (t.family != Family::Null)
            names.emplace_back(t.name);
    return names;
}

} // namespace korvel
