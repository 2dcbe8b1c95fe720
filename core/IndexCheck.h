#pragma once

#include <string>

namespace korvel {

// shapelib reserves memory for as many records as the index (.shx) header claims
// (up to 256 million: 2 GB) before it finds out whether the file holds them, and
// then refuses the file. This looks at the claim first, so that a broken or
// hostile index is refused at once and without the memory. True when the index
// holds what it claims, or when there is no index to look at (shapelib then
// reports the file itself).
bool IndexClaimFitsFile(const std::string& indexFile);

} // namespace korvel
