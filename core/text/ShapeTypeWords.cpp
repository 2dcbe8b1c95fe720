#include "text/ShapeTypeWords.h"

#include "ShapeTypes.h"

namespace korvel {

std::string ShapeTypeKind(std::int32_t code) {
    if (code == 0)
        return "図形なし";
    if (!ShapeTypeName(code))
        return {};
    if (code == 31)
        return "マルチパッチ（Z値）";
    std::string kind;
    if (IsPointType(code))
        kind = "ポイント";
    else if (IsMultiPointType(code))
        kind = "マルチポイント";
    else if (code % 10 == 3)
        kind = "ライン";
    else
        kind = "ポリゴン";
    if (HasZ(code))
        return kind + "（Z値）";
    if (IsMeasuredType(code))
        return kind + "（M値）";
    return kind;
}

} // namespace korvel
