#pragma once

// Temporary folders, named pipes in them, and the process's locale put back.

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

namespace korvel::test {

namespace fs = std::filesystem;

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The UTF-8 name of `name` in the folder.
    std::string operator/(const std::string& name) const;
    // Names of the entries, sorted.
    std::vector<std::string> list() const;

private:
    std::filesystem::path path_;
};

// Named pipes (FIFOs) in the file system: POSIX has them, Windows does not.
#ifdef _WIN32
inline constexpr bool kHaveFifos = false;
#else
inline constexpr bool kHaveFifos = true;
#endif
// Makes a FIFO at `path`; false when that failed (always on Windows).
bool MakeFifo(const std::string& path);

// Puts the process's locale back as it was when the test is done with it.
class RestoreLocale {
public:
    RestoreLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~RestoreLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    RestoreLocale(const RestoreLocale&) = delete;
    RestoreLocale& operator=(const RestoreLocale&) = delete;

private:
    std::string saved_;
};

} // namespace korvel::test
