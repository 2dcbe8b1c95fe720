#pragma once

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commit/SetCommit.h"
#include "commit/SetRecovery.h"
#include "commit/WorkingNames.h"
#include "os/FileSystem.h"
#include "shapefile/ShapeSet.h"

namespace korvel {

// The files of a conversion's target, written first under working names beside
// their final place and committed there all at once, or not at all. While it
// lives it holds the set's lock: no other Korvel run writes the set meanwhile, and
// what an earlier run that died left there has been undone. A target that is never
// committed leaves nothing behind, and an earlier target of the same name stays
// untouched.
class SetTransaction {
public:
    explicit SetTransaction(const ShapeSet& target);
    ~SetTransaction();
    SetTransaction(const SetTransaction&) = delete;
    SetTransaction& operator=(const SetTransaction&) = delete;

    // Why the set cannot be written: another run holds its lock (`busy`), the
    // lock cannot be made there (`error`, e.g. a folder that is missing or not
    // writable; `file` the file refused), or a dead run's journal could not be played back (`refusal`).
    // Nothing when the lock is held.
    struct Unavailable {
        bool busy = false;
        std::error_code error;
        // The file refused.
        std::string file;
        // A dead run's journal that could not be played back.
        std::optional<RecoveryRefusal> refusal;
    };
    const std::optional<Unavailable>& unavailable() const { return unavailable_; }

    // The layer name to create the new shape file pair with.
    std::string layer() const { return names_.newLayer(); }
    // The new file of an extension (".dbf", ".prj", ...), and its final name.
    std::string temporaryFile(const std::string& extension) const { return names_.newFile(extension); }
    std::string finalFile(const std::string& extension) const { return names_.finalFile(extension); }
    // True when any file of the set's own three was there before the commit.
    bool hadEarlierSet() const;

    // A file beside the pair and the attribute file that commit() moves into place.
    void addSidecar(const std::string& extension);

    // Replaces the set by the new files (see CommitSet): sidecars, attribute file,
    // index, geometry file, then the earlier files that would describe the old data
    // (a sidecar this conversion does not write, spatial indexes) go.
    std::optional<CommitFailure> commit();
    // The same, leaving the earlier files' backups for later: removeBackups(), or
    // the destructor, removes them (a large earlier set takes a while to free).
    std::optional<CommitFailure> commitLeavingBackups();
    void removeBackups();

    // The same in two halves, for a commit shared with other sets (GroupCommit.h):
    // the working names and the files to move, in their order; then how the
    // commit of them ended.
    const WorkingNames& names() const { return names_; }
    std::vector<std::string> commitOrder() const;
    void committed(const std::optional<CommitFailure>& failure);

private:
    WorkingNames names_;
    // Every file of the set is made, moved and removed in the folder opened here.
    os::PinnedFolder folder_;
    std::unique_ptr<os::FileLock> lock_;
    std::optional<Unavailable> unavailable_;
    std::vector<std::string> sidecars_;
    std::vector<std::string> backups_; // of a commit, still to be removed
    bool committed_ = false;
};

} // namespace korvel
