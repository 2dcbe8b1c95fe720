#pragma once

#include <string>
#include <system_error>

namespace korvel {

// A file operation that failed: the system's error code and the file it was about,
// named as the user knows it (a target written under a temporary name goes by its
// final name), so that the message shown can name it in words of its own.
class FileError : public std::system_error {
public:
    FileError(std::error_code code, const std::string& path) : std::system_error(code, path), path_(path) {}
    FileError(int errnoValue, const std::string& path)
        : FileError(std::error_code(errnoValue, std::generic_category()), path) {}

    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
};

} // namespace korvel
