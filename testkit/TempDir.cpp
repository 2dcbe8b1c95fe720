/*
 * Makes a uniquely named folder for a test, hands out UTF-8 names inside it and deletes the whole
 * tree when the object goes.
 */
#include "TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <random>
#include <system_error>

#include "os/FileSystem.h"

namespace korvel::test {

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, made by create_directory only if it was free.
    static std::mt19937_64 random{std::random_device{}()};
    for (;;) {
        path_ = fs::temp_directory_path() / ("korvel-test-" + std::to_string(random() % 1000000000));
        // False means the name is taken, so another is drawn; other errors throw and end the loop.
        if (fs::create_directory(path_))
            return;
    }
#else
    std::string pattern = (fs::temp_directory_path() / "korvel-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so the path is read from pattern only afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
#endif
}

bool MakeFifo(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    // Fails too when something already exists at the path.
    return mkfifo(path.c_str(), 0600) == 0;
#endif
}

std::string TempDir::operator/(const std::string& name) const { return os::Utf8Name(path_ / os::NativePath(name)); }

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing filesystem_error from the
    // destructor; what cannot be removed stays behind.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<std::string> TempDir::list() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(os::Utf8Name(entry.path().filename()));
    // directory_iterator gives no fixed order; sorting by bytes puts "B" before "a".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace korvel::test
