#include "io/SameFile.h"

#include "os/FileSystem.h"

namespace korvel {

namespace {

// Two spellings of one name in one folder that finds a file under any letter case:
// one file, though a volume mounted through FUSE (exFAT) may give each spelling
// an identity of its own.
bool SameNameInFoldingFolder(const std::string& a, const std::string& b) {
    const std::size_t aStart = os::FileNameStart(a), bStart = os::FileNameStart(b);
    if (os::FoldedName(a.substr(aStart)) != os::FoldedName(b.substr(bStart)))
        return false;
    const std::string folder = os::FolderOf(a);
    const auto folderId = os::IdentityOf(folder);
    return folderId && folderId == os::IdentityOf(os::FolderOf(b)) && os::FoldsCase(folder);
}

} // namespace

std::optional<std::string> FirstSharedFile(const std::vector<std::string>& sources,
                                           const std::vector<std::string>& targets) {
    // Each source's identity, asked once and only when some target exists.
    std::vector<std::optional<os::FileIdentity>> sourceIds;
    for (const std::string& target : targets) {
        const std::optional<os::FileIdentity> targetId = os::IdentityOf(target);
        if (!targetId)
            continue;
        if (sourceIds.empty())
            for (const std::string& source : sources)
                // Device and inode, or volume serial number and file index.
                sourceIds.push_back(os::IdentityOf(source));
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const std::optional<os::FileIdentity>& sourceId = sourceIds[i];
            if (sourceId == targetId || (sourceId && SameNameInFoldingFolder(sources[i], target)))
                return target;
        }
    }
    return std::nullopt;
}

} // namespace korvel
