#pragma once

#include <string>
#include <system_error>

namespace korvel::cli {

// The one line shown for an I/O error of the core. The core's message names the file.
inline std::string SystemErrorText(const std::system_error& error) { return error.what(); }

} // namespace korvel::cli
