#include "io/SameFile.h"

#include <map>

#include "os/FileSystem.h"

namespace korvel {

namespace {

// What one check asks of the disk, each identity once: the files of a set share
// a folder, and a target folder is asked about for every file of the set.
class Identities {
public:
    std::optional<os::FileIdentity> of(const std::string& path) {
        const auto [known, added] = known_.emplace(path, std::nullopt);
        if (added)
            known->second = os::IdentityOf(path);
        return known->second;
    }

    // Two spellings of one name in one folder that finds a file under any letter
    // case: one file, though a volume mounted through FUSE (exFAT) may give each
    // spelling an identity of its own.
    bool sameNameInFoldingFolder(const std::string& a, const std::string& b) {
        const std::size_t aStart = os::FileNameStart(a), bStart = os::FileNameStart(b);
        if (os::FoldedName(a.substr(aStart)) != os::FoldedName(b.substr(bStart)))
            return false;
        const std::string folder = os::FolderOf(a);
        const auto folderId = of(folder);
        return folderId && folderId == of(os::FolderOf(b)) && os::FoldsCase(folder);
    }

private:
    std::map<std::string, std::optional<os::FileIdentity>> known_;
};

} // namespace

std::optional<std::string> FirstSharedFile(const std::vector<std::string>& sources,
                                           const std::vector<std::string>& targets) {
    Identities identities;
    for (const std::string& target : targets) {
        // Device and inode, or volume serial number and file index.
        const std::optional<os::FileIdentity> targetId = os::IdentityOf(target);
        if (!targetId)
            continue;
        // A source is asked about only once some target exists.
        for (const std::string& source : sources) {
            const std::optional<os::FileIdentity> sourceId = identities.of(source);
            if (sourceId == targetId || (sourceId && identities.sameNameInFoldingFolder(source, target)))
                return target;
        }
    }
    return std::nullopt;
}

} // namespace korvel
