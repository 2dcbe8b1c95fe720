#pragma once

#include <string>

namespace korvel {

// The source's attribute file: the base name with ".dbf", or with ".DBF" when only
// that exists (files written by old DOS and Windows tools on a case-sensitive disk).
std::string FindAttributeFile(const std::string& sourceBase);

// Copies `from` to `to` byte for byte through one 2048-byte buffer. `from` is opened
// for reading only; `to` is created or truncated. Any failing call throws
// std::system_error with its errno; the error names `toShown` (default: `to`) for
// the target, so that a file written under a temporary name is named as the user knows it.
void CopyAttributeFile(const std::string& from, const std::string& to,
                       const std::string& toShown = {});

} // namespace korvel
