#include "commit/SetRecovery.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "commit/Journal.h"
#include "commit/Playback.h"
#include "os/FileSystem.h"

namespace korvel {

namespace {

std::optional<std::string> ReadSmallFile(const std::string& path) {
    constexpr std::size_t kLimit = 64 * 1024; // a journal is a few hundred bytes
    std::ifstream in(os::NativePath(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    text.resize(kLimit);
    in.read(text.data(), static_cast<std::streamsize>(kLimit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace

bool RecoverHeldSet(const WorkingNames& names) {
    if (os::NameTaken(names.journalFile())) {
        const auto text = ReadSmallFile(names.journalFile());
        if (!text)
            return false;
        // A journal cut short was being written when its run died: no file had
        // been touched yet.
        if (const auto journal = Journal::Decode(*text)) {
            if (os::ComparableName(journal->name) != os::ComparableName(names.name()))
                return false; // another set's names collide with ours: not ours to undo
            return !PlayBack(WorkingNames(names.folder() + journal->name), *journal, true);
        }
    }
    SweepLeftovers(names);
    return true;
}

void RecoverSet(const std::string& layer) {
    const WorkingNames names(layer);
    // The common case costs two lookups: no run ever died here.
    if (!os::NameTaken(names.journalFile()) && !os::NameTaken(names.lockFile()))
        return;
    bool busy = false;
    std::error_code error;
    const auto lock = os::FileLock::TryAcquire(names.lockFile(), SetPermissionBits(names), busy, error);
    if (lock)
        RecoverHeldSet(names);
}

} // namespace korvel
