/*
 * Picks out a FileError by its dynamic type, so one caught as a plain std::exception still gets
 * its sentence.
 */
#include "FileErrorText.h"

#include "io/FileError.h"
#include "text/ErrorText.h"

namespace korvel {

std::optional<std::string> FileErrorText(const std::exception& error) {
    if (const auto* file = dynamic_cast<const FileError*>(&error))
        return ErrorText(file->code(), file->path());
    return std::nullopt;
}

} // namespace korvel
