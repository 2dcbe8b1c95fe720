#pragma once

#include <cstdint>
#include <string>

namespace korvel {

// What a shape type holds, in the words a GIS user reads (UTF-8): "ポリゴン（Z値）"
// for SHPT_POLYGONZ. Empty for a code without a name.
std::string ShapeTypeKind(std::int32_t code);

} // namespace korvel
