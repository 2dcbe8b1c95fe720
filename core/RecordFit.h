#pragma once

#include <shapefil.h>

#include <cstdint>

namespace korvel {

// Whether a record read from the source can be written as `target` without
// shapelib reading past its arrays or writing what the format forbids: its own type
// must be one that converts to `target`, and it needs a vertex (and a part, for
// arcs and polygons). Null records never can: they stay null.
bool CanCarry(const SHPObject& record, std::int32_t target);

} // namespace korvel
