#include "text/ShapeTypeWords.h"

#include "ShapeTypes.h"

namespace korvel {

std::string ShapeTypeKind(std::int32_t code) {
    const std::optional<ShapeKind> found = KindOfShapeType(code);
    if (!found)
        return {};
    std::string kind;
    switch (*found) {
    case ShapeKind::Null:
        return "図形なし";
    case ShapeKind::MultiPatch:
        return "マルチパッチ（Z値）";
    case ShapeKind::Point:
        kind = "ポイント";
        break;
    case ShapeKind::MultiPoint:
        kind = "マルチポイント";
        break;
    case ShapeKind::Arc:
        kind = "ライン";
        break;
    case ShapeKind::Polygon:
        kind = "ポリゴン";
        break;
    }
    if (HasZ(code))
        return kind + "（Z値）";
    if (IsMeasuredType(code))
        return kind + "（M値）";
    return kind;
}

} // namespace korvel
