#pragma once

// Inside the system-call files only: the registry of pinned folders and of the
// files this process created (FileSystem.h's PinnedFolder and CreatedHere).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "os/FileSystem.h"

namespace korvel::os::pins {

// One opening of a folder, shared by every pin of the same spelling.
struct OpenedFolder {
    OpenedFolder(std::string folder);
    ~OpenedFolder();
    OpenedFolder(const OpenedFolder&) = delete;
    OpenedFolder& operator=(const OpenedFolder&) = delete;

    std::string folder;    // as the paths spell it: "" or ending in a separator
    std::intptr_t handle;  // the descriptor or HANDLE; -1 when it could not be opened
    std::error_code error; // why not
};

// The platform's side: opens `folder` ("" is the current folder) as the folder
// its path leads to now, never through a link in its last part; closes it.
std::intptr_t OpenFolderHandle(const std::string& folder, std::error_code& error);
void CloseFolderHandle(std::intptr_t handle);

// The opening of `folder`, made now unless a pin of that spelling holds one.
std::shared_ptr<OpenedFolder> Pin(const std::string& folder);

// The live opening of `folder` (spelled as pinned), or null.
std::shared_ptr<OpenedFolder> PinOf(const std::string& folder);

// The pinned folder `path` is a direct child of, with the child's name; null
// where its folder is pinned by nobody (or could not be opened): then the path is
// used as it is.
std::shared_ptr<OpenedFolder> PinnedFor(const std::string& path, std::string& child);
// The same for two names: only when both are children of one pinned folder.
std::shared_ptr<OpenedFolder> PinnedFor(const std::string& a, const std::string& b, std::string& childA,
                                        std::string& childB);

// The files this process created (CreateNewFile), by the path they were made
// under, until it moves or removes them.
void NoteCreated(const std::string& path, const FileIdentity& identity);
void ForgetCreated(const std::string& path);

} // namespace korvel::os::pins
