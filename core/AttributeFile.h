#pragma once

#include <functional>
#include <optional>
#include <string>

namespace korvel {

// The source's attribute file: the base name with ".dbf", or with ".DBF" when only
// that exists (files written by old DOS and Windows tools on a case-sensitive disk).
std::string FindAttributeFile(const std::string& sourceBase);

// A file beside the source with the given extension (".prj"), lower case first,
// then upper case; nothing when neither exists.
std::optional<std::string> FindSidecarFile(const std::string& sourceBase, const std::string& extension);

// Copies `from` to `to` byte for byte through one 2048-byte buffer. `from` is opened
// for reading only; `to` is created or truncated. Any failing call throws
// std::system_error with its errno; the error names `toShown` (default: `to`) for
// the target, so that a file written under a temporary name is named as the user knows it.
// `keepGoing`, when given, is asked about every megabyte whether to go on; a false
// answer stops the copy and returns false.
bool CopyAttributeFile(const std::string& from, const std::string& to,
                       const std::string& toShown = {},
                       const std::function<bool()>& keepGoing = {});

} // namespace korvel
