#include "io/SameFile.h"

#include "os/FileSystem.h"

namespace korvel {

std::optional<std::string> FirstSharedFile(const std::vector<std::string>& sources,
                                           const std::vector<std::string>& targets) {
    for (const std::string& target : targets) {
        const std::optional<os::FileIdentity> targetId = os::IdentityOf(target);
        if (!targetId)
            continue;
        for (const std::string& source : sources) {
            // Device and inode, or volume serial number and file index.
            if (os::IdentityOf(source) == targetId)
                return target;
        }
    }
    return std::nullopt;
}

} // namespace korvel
