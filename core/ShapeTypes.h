#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

// The target code that the last inspection settled; read by the conversion.
// 0 until an inspection of a point, arc, polygon, multipoint or multipatch file.
extern std::int32_t TargetShapeType;

// "SHPT_..." name of a shape type code, or nothing for a code without a name.
std::optional<std::string> ShapeTypeName(std::int32_t code);

// Code of a "SHPT_..." name, or nothing when the name is not one of ours.
std::optional<std::int32_t> ShapeTypeCode(const std::string& name);

// Names of the types a file of this code may be converted to, in the order
// offered to the user; empty for a code without a name.
std::vector<std::string> TargetTypeNames(std::int32_t code);

// The code a conversion writes for a source of this code (always 2-D: 1, 3 or 8),
// or nothing for the null type and codes without a name.
std::optional<std::int32_t> TargetTypeCode(std::int32_t code);

// What a type's records are, whatever they carry beside X and Y.
enum class ShapeKind { Null, Point, Arc, Polygon, MultiPoint, MultiPatch };
// The kind of a code's records; nothing for a code without a name.
std::optional<ShapeKind> KindOfShapeType(std::int32_t code);
// The coordinates a type's records carry: X and Y, with Z (and maybe measures), or
// with measures.
enum class Coordinates { XY, XYZ, XYM };
// The type of `kind` whose records carry `coordinates` (SHPT_ARCZ for an arc with
// Z), or nothing when the kind has none (a multipatch always has Z).
std::optional<std::int32_t> ShapeTypeOfKind(ShapeKind kind, Coordinates coordinates);

// Whether `target` is the code of one of the entries of TargetTypeNames(source).
bool IsTargetTypeOf(std::int32_t source, std::int32_t target);

// Whether a code is one of the 2-D types without Z or M: point, arc, polygon, multipoint.
constexpr bool IsPlainType(std::int32_t code) { return code == 1 || code == 3 || code == 5 || code == 8; }

// The kinds of record a code stands for, and what its records carry.
constexpr bool IsPointType(std::int32_t code) { return code == 1 || code == 11 || code == 21; }
constexpr bool IsMultiPointType(std::int32_t code) { return code == 8 || code == 18 || code == 28; }
// Z types (and multipatches) always carry Z; M types always carry measures.
constexpr bool HasZ(std::int32_t code) { return code == 11 || code == 13 || code == 15 || code == 18 || code == 31; }
constexpr bool IsMeasuredType(std::int32_t code) { return code == 21 || code == 23 || code == 25 || code == 28; }

// The coordinates a named type's records carry.
constexpr Coordinates CoordinatesOfShapeType(std::int32_t code) {
    return HasZ(code) ? Coordinates::XYZ : IsMeasuredType(code) ? Coordinates::XYM : Coordinates::XY;
}

// A kind and the coordinates beside X and Y in the words users read: ポイント, ライン,
// ポリゴン, マルチポイント, マルチパッチ (図形なし for the null kind); Z値, M値 ("" for
// X and Y alone).
const char* ShapeKindWord(ShapeKind kind);
const char* CoordinatesWord(Coordinates coordinates);

// What a type holds in the words of the window: "ライン・Z値" for SHPT_ARCZ,
// "マルチパッチ" for SHPT_MULTIPATCH; empty for a code without a name.
std::string ShapeKindText(std::int32_t code);

// A type's name with its kind, as the batch box shows it: "SHPT_ARCZ（ライン・Z値）";
// the name alone when it has no kind, and the text as given when it names no type.
std::string ShapeTypeLabel(const std::string& name);

// The thirteen names both type lists hold before any file was inspected.
std::vector<std::string> InitialTypeNames();

} // namespace korvel
