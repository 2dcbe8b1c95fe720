#include "commit/FileSteps.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#include "os/FileSystem.h"

namespace korvel {

namespace {

// Being local to the function, the hook is constructed at first use, even by another file's static
// initialiser.
FileStepHook& Hook() {
    static FileStepHook hook;
    return hook;
}

// A group commit syncs from several threads: the hook hears one step at a time.
std::mutex& HookLock() {
    static std::mutex mutex;
    return mutex;
}

std::error_code Ask(FileStepKind kind, const std::string& path, const std::string& to = {}) {
    if (const FileStepHook& hook = Hook()) {
        const std::lock_guard<std::mutex> guard(HookLock());
        return hook(FileStep{kind, path, to});
    }
    return {};
}

bool syncsSkipped = false;

} // namespace

void SetSyncsSkipped(bool skipped) { syncsSkipped = skipped; }

void SetFileStepHook(FileStepHook hook) { Hook() = std::move(hook); }

namespace steps {

std::error_code SyncFile(const std::string& path) {
    if (auto ec = Ask(FileStepKind::SyncFile, path))
        return ec;
    // The file this run made under that name, or nothing: another user of the
    // folder may have put something else there since.
    return syncsSkipped ? std::error_code() : os::SyncFile(path, os::CreatedHere(path));
}

std::error_code SyncFolder(const std::string& folder) {
    if (auto ec = Ask(FileStepKind::SyncFolder, folder))
        return ec;
    return syncsSkipped ? std::error_code() : os::SyncFolder(folder);
}

std::error_code WriteJournal(const std::string& path, const std::string& text,
                             std::optional<std::uint32_t> permissionBits) {
    if (auto ec = WriteJournalUnsynced(path, text, permissionBits))
        return ec;
    return syncsSkipped ? std::error_code() : os::SyncFile(path);
}

std::error_code WriteJournalUnsynced(const std::string& path, const std::string& text,
                                     std::optional<std::uint32_t> permissionBits) {
    if (auto ec = Ask(FileStepKind::WriteJournal, path))
        return ec;
    errno = 0;
    std::FILE* out = os::CreateNewFile(path, "wb", permissionBits);
    if (!out)
        return {errno != 0 ? errno : EIO, std::generic_category()};
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const int error = errno;
    if (std::fclose(out) != 0 || !written) {
        const std::error_code ec{errno != 0 ? errno : (error != 0 ? error : EIO), std::generic_category()};
        os::RemoveFile(path); // ours, made just now
        return ec;
    }
    return {};
}

std::error_code HardLink(const std::string& existing, const std::string& link) {
    if (auto ec = Ask(FileStepKind::HardLink, existing, link))
        return ec;
    return os::HardLink(existing, link);
}

std::error_code Replace(const std::string& from, const std::string& to) {
    if (auto ec = Ask(FileStepKind::Replace, from, to))
        return ec;
    // A file this run made moves only while its name still holds it. A move is by
    // name: what another user swapped in between the look and the move is found
    // at the new name, and the step fails all the same.
    const auto made = os::CreatedHere(from);
    const auto holds = [&made](const std::string& name) {
        const auto record = os::RecordOf(name);
        return record && record->identity == *made;
    };
    if (made && !holds(from))
        return os::ReplacedMeanwhile();
    if (auto ec = os::Replace(from, to))
        return ec;
    if (made && !holds(to))
        return os::ReplacedMeanwhile();
    return {};
}

std::error_code Remove(const std::string& path) {
    if (auto ec = Ask(FileStepKind::Remove, path))
        return ec;
    return os::RemoveFile(path);
}

std::error_code CopyPermissions(const std::string& from, const std::string& to) {
    const auto permissions = os::PermissionsOf(from);
    if (!permissions)
        return {};
    if (auto ec = Ask(FileStepKind::ApplyPermissions, to))
        return ec;
    return os::ApplyPermissions(to, *permissions, os::CreatedHere(to));
}

} // namespace steps

} // namespace korvel
