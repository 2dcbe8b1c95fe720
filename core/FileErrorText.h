#pragma once

#include <exception>
#include <optional>
#include <string>

namespace korvel {

// What the window, the batch box and the command line say for an error that a
// conversion or an inspection threw: a failed file operation (a FileError) as the
// Japanese sentence for its code, naming its file as the user knows it (UTF-8).
// Nothing for any other error: the caller shows that by its own text.
std::optional<std::string> FileErrorText(const std::exception& error);

} // namespace korvel
