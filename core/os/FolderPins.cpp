/*
 * Keeps one shared opening per folder spelling, so that code working on a child path can find the
 * folder already held open. A PinnedFolder holds the strong reference, while the map behind Pin
 * and PinOf holds weak ones. PinnedFor splits a path into folder and child name and looks the
 * folder up. A separate map records the identities of created files by path, and one mutex guards
 * both maps.
 */
#include "os/FolderPins.h"

#include <map>
#include <mutex>

namespace korvel::os::pins {

namespace {

std::mutex& Lock() {
    static std::mutex mutex;
    return mutex;
}

// The live openings by spelling. Weak: the last pin to go closes its opening.
std::map<std::string, std::weak_ptr<OpenedFolder>>& Pinned() {
    static std::map<std::string, std::weak_ptr<OpenedFolder>> pinned;
    return pinned;
}

std::map<std::string, FileIdentity>& Created() {
    static std::map<std::string, FileIdentity> created;
    return created;
}

} // namespace

// Members initialise in declaration order, so folder and error must be declared before handle. The
// call reads this->folder because the parameter has been moved from.
OpenedFolder::OpenedFolder(std::string folder)
    : folder(std::move(folder)), handle(OpenFolderHandle(this->folder, error)) {}

OpenedFolder::~OpenedFolder() {
    if (handle != -1)
        CloseFolderHandle(handle);
}

std::shared_ptr<OpenedFolder> Pin(const std::string& folder) {
    std::lock_guard<std::mutex> guard(Lock());
    // A first pin inserts an empty weak_ptr here; it and an expired one both fail to lock, so
    // either leads to a new opening.
    auto& pinned = Pinned()[folder];
    if (auto opened = pinned.lock())
        return opened;
    auto opened = std::make_shared<OpenedFolder>(folder);
    pinned = opened;
    return opened;
}

std::shared_ptr<OpenedFolder> PinOf(const std::string& folder) {
    std::lock_guard<std::mutex> guard(Lock());
    auto& pinned = Pinned();
    if (pinned.empty())
        return nullptr;
    const auto found = pinned.find(folder);
    if (found == pinned.end())
        return nullptr;
    auto opened = found->second.lock();
    if (!opened) {
        pinned.erase(found);
        return nullptr;
    }
    // A failed opening stays shared among its pins with its error, but counts as not pinned here.
    return opened->handle == -1 ? nullptr : opened;
}

std::shared_ptr<OpenedFolder> PinnedFor(const std::string& path, std::string& child) {
    const std::size_t start = FileNameStart(path);
    if (start == path.size())
        return nullptr; // a folder's own name, not a child's
    // The prefix must match the spelling given to Pin character for character.
    auto opened = PinOf(path.substr(0, start));
    if (opened)
        child = path.substr(start);
    return opened;
}

std::shared_ptr<OpenedFolder> PinnedFor(const std::string& a, const std::string& b, std::string& childA,
                                        std::string& childB) {
    auto first = PinnedFor(a, childA);
    // Comparing pointers demands the same opening for both paths. childA may already be set when
    // this returns null.
    if (!first || PinnedFor(b, childB) != first)
        return nullptr;
    return first;
}

void NoteCreated(const std::string& path, const FileIdentity& identity) {
    std::lock_guard<std::mutex> guard(Lock());
    Created()[path] = identity;
}

void ForgetCreated(const std::string& path) {
    std::lock_guard<std::mutex> guard(Lock());
    Created().erase(path);
}

} // namespace korvel::os::pins

namespace korvel::os {

PinnedFolder::PinnedFolder(const std::string& folder) : opened_(pins::Pin(folder)) {}

PinnedFolder::~PinnedFolder() = default;

const std::error_code& PinnedFolder::error() const { return opened_->error; }

std::optional<FileIdentity> CreatedHere(const std::string& path) {
    std::lock_guard<std::mutex> guard(pins::Lock());
    const auto found = pins::Created().find(path);
    if (found == pins::Created().end())
        return std::nullopt;
    return found->second;
}

namespace {

class ReplacedCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "korvel.replaced"; }
    std::string message(int) const override { return "replaced by another file meanwhile"; }
};

} // namespace

std::error_code ReplacedMeanwhile() {
    // Static because an error_code keeps a pointer to its category and compares categories by
    // address.
    static const ReplacedCategory category;
    return {1, category};
}

} // namespace korvel::os
