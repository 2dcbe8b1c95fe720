/*
 * Finds the first target path that leads to the same file on disk as one of the sources, even when
 * the two paths are spelled differently.
 */
#include "SameFile.h"

#include <filesystem>
#include <system_error>

namespace korvel {

std::optional<std::string> FirstSharedFile(const std::vector<std::string>& sources,
                                           const std::vector<std::string>& targets) {
    namespace fs = std::filesystem;
    for (const std::string& target : targets) {
        std::error_code ec;
        // A target that does not exist yet cannot share a file with a source.
        if (!fs::exists(target, ec))
            continue;
        for (const std::string& source : sources) {
            // equivalent() compares device and inode (file index on Windows).
            if (fs::equivalent(source, target, ec) && !ec)
                return target;
        }
    }
    return std::nullopt;
}

} // namespace korvel
