/*
 * A single constant table of shape type codes, names and families answers the lookups here, from
 * code to name and back. Find maps a code to its row, and FamilyTargets maps the row's family to
 * the codes a conversion may write, so the target functions chain the two. Whether a type carries
 * Z or M is not in the table; CoordinatesOfShapeType derives it from the code. An unknown code or
 * name yields nullopt, false or an empty result rather than an exception. The functions keep no
 * state and never touch TargetShapeType, which is only defined here.
 */
#include "ShapeTypes.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace korvel {

std::int32_t TargetShapeType = 0;

namespace {

using Family = ShapeKind;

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

// The pointer leads into the constant table, so it stays valid for the whole run; null means no
// row has this code.
const NamedType* Find(std::int32_t code) {
    auto it = std::find_if(kTypes.begin(), kTypes.end(), [code](const NamedType& t) { return t.code == code; });
    return it == kTypes.end() ? nullptr : &*it;
}

// Target lists by family, as codes. Polygons and multipatches offer the arc types
// first: their conversion writes arcs.
struct TargetList {
    const std::int32_t* codes;
    std::size_t size;
};

// The arrays are static because the returned pointer outlives the call. Every code listed needs a
// row in kTypes, since TargetTypeNames dereferences the result of Find without a check.
TargetList FamilyTargets(Family family) {
    static constexpr std::int32_t null[] = {0};
    static constexpr std::int32_t point[] = {1, 11, 21};
    static constexpr std::int32_t arc[] = {3, 13, 23};
    static constexpr std::int32_t arcAndPolygon[] = {3, 13, 23, 5, 15, 25};
    static constexpr std::int32_t multiPoint[] = {8, 18, 28};
    switch (family) {
    case Family::Null:
        return {null, std::size(null)};
    case Family::Point:
        return {point, std::size(point)};
    case Family::Arc:
        return {arc, std::size(arc)};
    case Family::Polygon:
    case Family::MultiPatch:
        return {arcAndPolygon, std::size(arcAndPolygon)};
    case Family::MultiPoint:
        return {multiPoint, std::size(multiPoint)};
    }
    // Reached only for a value outside the enumerators; the zero size keeps loops over the list
    // from touching the null pointer.
    return {nullptr, 0};
}

} // namespace

std::optional<std::string> ShapeTypeName(std::int32_t code) {
    if (const NamedType* t = Find(code))
        return std::string(t->name);
    return std::nullopt;
}

std::optional<std::int32_t> ShapeTypeCode(const std::string& name) {
    // Compares the characters, not the pointers, and exactly: "shpt_arc" finds nothing.
    auto it = std::find_if(kTypes.begin(), kTypes.end(), [&name](const NamedType& t) { return name == t.name; });
    if (it == kTypes.end())
        return std::nullopt;
    return it->code;
}

std::vector<std::string> TargetTypeNames(std::int32_t code) {
    std::vector<std::string> names;
    if (const NamedType* t = Find(code)) {
        const TargetList list = FamilyTargets(t->family);
        for (std::size_t i = 0; i < list.size; ++i)
            names.emplace_back(Find(list.codes[i])->name);
    }
    return names;
}

std::optional<std::int32_t> TargetTypeCode(std::int32_t code) {
    const NamedType* t = Find(code);
    // The null family has a list too, holding just 0, so it must be turned away before the first
    // entry is taken. Code 15 is a polygon and gives 3, and so does multipatch 31.
    if (!t || t->family == Family::Null)
        return std::nullopt;
    // The first entry of the family's list, which is always a 2-D type.
    return FamilyTargets(t->family).codes[0];
}

// Called for every record of a conversion: no strings, no allocation.
bool IsTargetTypeOf(std::int32_t source, std::int32_t target) {
    const NamedType* t = Find(source);
    if (!t || t->family == Family::Null)
        return false;
    const TargetList list = FamilyTargets(t->family);
    // A source's own code counts as a target: 5 for source 5 is true, so callers that want a real
    // change must compare the two themselves.
    return std::find(list.codes, list.codes + list.size, target) != list.codes + list.size;
}

std::optional<ShapeKind> KindOfShapeType(std::int32_t code) {
    if (const NamedType* t = Find(code))
        return t->family;
    return std::nullopt;
}

std::optional<std::int32_t> ShapeTypeOfKind(ShapeKind kind, Coordinates coordinates) {
    for (const NamedType& t : kTypes) {
        // Family and coordinates together match at most one row: Polygon with XYM passes over 5
        // (XY) and 15 (XYZ) and stops at 25.
        if (t.family == kind && CoordinatesOfShapeType(t.code) == coordinates)
            return t.code;
    }
    return std::nullopt;
}

std::vector<std::string> InitialTypeNames() {
    std::vector<std::string> names;
    for (const NamedType& t : kTypes)
        if (t.family != Family::Null)
            names.emplace_back(t.name);
    return names;
}

const char* ShapeKindWord(ShapeKind kind) {
    switch (kind) {
    case ShapeKind::Null:
        return "図形なし";
    case ShapeKind::Point:
        return "ポイント";
    case ShapeKind::Arc:
        return "ライン";
    case ShapeKind::Polygon:
        return "ポリゴン";
    case ShapeKind::MultiPoint:
        return "マルチポイント";
    case ShapeKind::MultiPatch:
        return "マルチパッチ";
    }
    return "";
}

const char* CoordinatesWord(Coordinates coordinates) {
    switch (coordinates) {
    case Coordinates::XY:
        return "";
    case Coordinates::XYZ:
        return "Z値";
    case Coordinates::XYM:
        return "M値";
    }
    return "";
}

std::string ShapeKindText(std::int32_t code) {
    const NamedType* t = Find(code);
    if (!t)
        return std::string();
    std::string kind = ShapeKindWord(t->family);
    // A multipatch always has Z: its kind says it.
    const std::string coordinates = CoordinatesWord(CoordinatesOfShapeType(code));
    // Code 13 gives "ライン・Z値", while code 3 has no coordinate word and stays "ライン" without a
    // trailing separator.
    if (t->family != ShapeKind::MultiPatch && !coordinates.empty())
        kind += "・" + coordinates;
    return kind;
}

std::string ShapeTypeLabel(const std::string& name) {
    const std::optional<std::int32_t> code = ShapeTypeCode(name);
    if (!code)
        return name;
    const std::string kind = ShapeKindText(*code);
    return kind.empty() ? name : name + "（" + kind + "）";
}

} // namespace korvel
