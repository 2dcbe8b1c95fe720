#pragma once

#include <string>

namespace korvel {

// The sentence a user reads when a file operation failed with `errnoValue`: Japanese,
// naming `fileName` (UTF-8, as it should be shown; empty: "the file"), in UTF-8
// whatever the process locale is. A code without a sentence of its own gets the
// system's untranslated description in brackets.
std::string ErrorText(int errnoValue, const std::string& fileName);

} // namespace korvel
