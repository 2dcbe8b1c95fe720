#pragma once

#include <string>
#include <system_error>

namespace korvel {

// The sentence a user reads when a file operation failed with `errnoValue`: Japanese,
// naming `fileName` (UTF-8, as it should be shown; empty: "the file"), in UTF-8
// whatever the process locale is. A code without a sentence of its own gets the
// system's untranslated description in brackets.
std::string ErrorText(int errnoValue, const std::string& fileName);
// The same for an error code of the system (a Win32 error on Windows): codes that
// mean an errno value get its sentence, a file held open by another program gets
// EBUSY's.
std::string ErrorText(const std::error_code& code, const std::string& fileName);

} // namespace korvel
