#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvel {

// The first of `targets` that is one of `sources` on disk: the same path, or the
// same file reached through a symbolic or hard link, or through another letter case
// on a case-insensitive disk. Paths that do not exist never match.
std::optional<std::string> FirstSharedFile(const std::vector<std::string>& sources,
                                           const std::vector<std::string>& targets);

} // namespace korvel
