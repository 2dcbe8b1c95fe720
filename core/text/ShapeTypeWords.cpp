/*
 * Joins a shape type's kind and coordinates words into one label.
 */
#include "text/ShapeTypeWords.h"

#include "ShapeTypes.h"

namespace korvel {

std::string ShapeTypeKind(std::int32_t code) {
    const std::optional<ShapeKind> found = KindOfShapeType(code);
    if (!found)
        return {};
    const std::string kind = ShapeKindWord(*found);
    const std::string coordinates = CoordinatesWord(CoordinatesOfShapeType(code));
    // Without a coordinates word the kind stands alone, with no empty brackets.
    return coordinates.empty() ? kind : kind + "（" + coordinates + "）";
}

} // namespace korvel
