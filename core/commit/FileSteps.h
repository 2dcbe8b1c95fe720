#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace korvel {

// Every operation that commits a target set, rolls one back or sweeps up after a
// dead run goes through here, one call per file operation, so that a test can
// watch their order and make any one of them fail, or stop the process at it.
enum class FileStepKind {
    SyncFile,         // a new file written through to the disk
    ApplyPermissions, // a new file given the earlier file's permissions
    WriteJournal,     // the journal written and synced
    SyncFolder,       // the folder's names made durable
    HardLink,         // an earlier file given its backup name
    Replace,          // a file moved: aside, into place, or back
    Remove,           // a file removed
};

struct FileStep {
    FileStepKind kind;
    std::string path;
    std::string to; // HardLink and Replace: the new name
};

// Called before each step; a non-empty answer makes the step fail with it
// without the system being asked. Tests only; none by default.
using FileStepHook = std::function<std::error_code(const FileStep&)>;
void SetFileStepHook(FileStepHook hook);

// For measuring what syncing costs: with `skipped`, the syncs (of files, folders
// and the journal) are left out and everything else is done as always. Never for
// real work: a commit without them is not durable.
void SetSyncsSkipped(bool skipped);

// The steps on a file this run made (os::CreatedHere: a new file) check first
// that its name still holds it, and fail with os::ReplacedMeanwhile() where
// another user of the folder swapped something in: syncing, giving permissions
// and moving go to that file or nowhere.
namespace steps {

std::error_code SyncFile(const std::string& path);
std::error_code SyncFolder(const std::string& folder);
// The journal is created new (never over a name that is taken, nor through a
// symbolic link), with `permissionBits` where given: those of the set's files.
std::error_code WriteJournal(const std::string& path, const std::string& text,
                             std::optional<std::uint32_t> permissionBits = std::nullopt);
// The same without its sync, for a group's journals: made one after another
// (makes in one folder wait for each other), then synced together (SyncFile).
std::error_code WriteJournalUnsynced(const std::string& path, const std::string& text,
                                     std::optional<std::uint32_t> permissionBits = std::nullopt);
std::error_code HardLink(const std::string& existing, const std::string& link);
std::error_code Replace(const std::string& from, const std::string& to);
std::error_code Remove(const std::string& path);
std::error_code CopyPermissions(const std::string& from, const std::string& to);

} // namespace steps

} // namespace korvel
