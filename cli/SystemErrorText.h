#pragma once

#include <string>
#include <system_error>

#include "io/FileError.h"
#include "text/ErrorText.h"

namespace korvel::cli {

// The one line shown for an I/O error of the core: the window's Japanese sentence
// naming the file, or the system's text for an error that names none.
inline std::string SystemErrorText(const std::system_error& error) {
    if (const auto* file = dynamic_cast<const FileError*>(&error))
        return korvel::ErrorText(file->code(), file->path());
    return error.what();
}

} // namespace korvel::cli
