#pragma once

#include <string>

namespace korvel {

// shapelib 1.5 reserves 16 bytes a record for as many records as the index (.shx)
// header claims (up to a million; a larger claim it trims to the file's size)
// before it finds out whether the file holds them, and then refuses the file. This
// looks at the claim first, so that a broken or hostile index is refused at once
// and without the memory, whatever its claim. True when the index
// holds what it claims, or when there is no index to look at (shapelib then
// reports the file itself).
bool IndexClaimFitsFile(const std::string& indexFile);

} // namespace korvel
