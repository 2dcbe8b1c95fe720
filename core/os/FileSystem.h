#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace korvel::os {

namespace pins {
struct OpenedFolder;
}

// The file-system calls whose form differs between POSIX systems and Windows, and
// nothing else: what a commit does with them lives elsewhere. Paths are UTF-8 on
// every platform. Calls answer with the system's error (generic category where an
// errno value fits), empty on success.

// A file's identity on its disk, shared by all its names (hard links too): device
// and inode, or volume serial number and file index.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The std::filesystem path of a UTF-8 name, whatever the process's code page.
std::filesystem::path NativePath(const std::string& utf8);

// Whether "\\" and a drive's ":" end a folder part of a path, as "/" always does.
#ifdef _WIN32
inline constexpr bool kWindowsPaths = true;
#else
inline constexpr bool kWindowsPaths = false;
#endif

// Where the file name starts in `path`: after its last folder separator ("/";
// on Windows also "\\" and a drive's ":").
inline std::size_t FileNameStart(const std::string& path) {
    const std::size_t separator = kWindowsPaths ? path.find_last_of("/\\:") : path.find_last_of('/');
    return separator == std::string::npos ? 0 : separator + 1;
}

// The folder part of `path` (with its separator), or "." for a bare file name.
inline std::string FolderOf(const std::string& path) {
    const std::string folder = path.substr(0, FileNameStart(path));
    return folder.empty() ? "." : folder;
}

// Writes a file's data and metadata through to the disk (fsync, FlushFileBuffers),
// never through a symbolic link. With `expected`, only when the name still holds
// that file (else ReplacedMeanwhile()), as asked of the file opened.
std::error_code SyncFile(const std::string& path, const std::optional<FileIdentity>& expected = std::nullopt);
// Makes the names created, moved and removed in a folder durable (fsync of the
// folder). Nothing where the system offers no such call.
std::error_code SyncFolder(const std::string& folder);
// Starts writing back `length` bytes of `file` from `offset` (0: to the end)
// without waiting for them, so that a later SyncFile has little left to do. A
// hint only.
void StartWriteBack(std::FILE* file, std::uint64_t offset, std::uint64_t length);

// Gives the existing file `existing` the second name `link`. Fails where the file
// system has no hard links (FAT, some network shares).
std::error_code HardLink(const std::string& existing, const std::string& link);
// Moves `from` to `to`, replacing a file there in one step, written through.
std::error_code Replace(const std::string& from, const std::string& to);
// Removes a file; ENOENT when there was none.
std::error_code RemoveFile(const std::string& path);

enum class FileKind { Missing, Regular, Folder, Other };
// What is at `path`, following symbolic links.
FileKind KindOf(const std::string& path);
// True when anything at all (a dangling symbolic link too) has that name.
bool NameTaken(const std::string& path);
// What the name `path` itself is, not following a symbolic link: a link (to a
// file or not) is Other.
FileKind KindOfName(const std::string& path);

// Who may do what with a file: its permission bits, and its owner and group where
// the system has them.
struct Permissions {
    std::uint32_t mode = 0;
    std::int64_t owner = -1;
    std::int64_t group = -1;
};
std::optional<Permissions> PermissionsOf(const std::string& path);
// Gives `path` the permission bits of `permissions`, then the owner and group as
// far as this process may set them (a refused change of owner is no failure):
// on the file opened, never through a symbolic link, and with `expected` only
// when it is that file (else ReplacedMeanwhile()).
std::error_code ApplyPermissions(const std::string& path, const Permissions& permissions,
                                 const std::optional<FileIdentity>& expected = std::nullopt);

// Whether this process may move or remove the name `path` in its folder, as far
// as the folder's sticky bit decides (a shared folder such as /tmp, mode 1777):
// false only where the system is sure to refuse it (EPERM), since the name is
// neither this user's nor in this user's folder. True where the system has no
// such bit (Windows).
bool MayReplaceName(const std::string& path);

// Who owns a file (not following a symbolic link), as a text that is equal for
// equal owners: the user id, or the owner's SID on Windows. Nothing when the name
// is free or the system does not say.
std::optional<std::string> OwnerOf(const std::string& path);
// The user this process runs as, in the same form.
std::string CurrentUser();

// An exclusive lock on a lock file, held while the object lives. Another process
// that tries for it meanwhile is refused; a lock whose process died is free. The
// lock file is removed when the lock is released.
class FileLock {
public:
    virtual ~FileLock() = default;
    // Takes the lock of `path`, creating the file where there is none, exclusively
    // and never through a symbolic link, with the permission bits `permissionBits`
    // where given (those of the files it guards, so that every user who may write
    // them may take the lock). A lock file this user may only read is locked all the
    // same. Null with `busy` set when another holder has it; null with `error` set
    // when the file cannot be made or opened (EEXIST: a symbolic link in its place;
    // ESPIPE or EISDIR: a named pipe, socket, device or folder, which is never
    // waited on).
    static std::unique_ptr<FileLock> TryAcquire(const std::string& path, std::optional<std::uint32_t> permissionBits,
                                                bool& busy, std::error_code& error);
};

// The name two spellings of one file share on this system: as given where names
// are compared byte for byte, case-folded where the file system ignores case.
std::string ComparableName(const std::string& name);

// `name` in upper case, letter by letter (Unicode's simple mapping: "Lakes" and
// "LAKES", "ｌａｋｅ" and "ＬＡＫＥ", "é" and "É" become one), as a volume that ignores
// case compares names. The same text on every system, so that names derived from
// it are the same whichever system wrote them.
std::string FoldedName(const std::string& name);

// Whether `folder` finds its files under any letter case of their names (FAT,
// exFAT and CIFS volumes, a Mac's disk, Windows): asked of the folder itself, since
// a volume mounted inside another may answer otherwise. False where it tells
// spellings apart, or where it cannot be told (an empty folder this user may not
// write to).
bool FoldsCase(const std::string& folder);

// The UTF-8 name of a std::filesystem path (the inverse of NativePath).
std::string Utf8Name(const std::filesystem::path& path);

// std::fopen of a UTF-8 name, whatever the process's code page; null with errno set
// when it fails. A file another program holds open without sharing it (Windows) is
// tried again for a moment, then refused with EBUSY.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Creates `path` as a new file and opens it with std::fopen's `mode` ("wb", "w+b"):
// never over a name that is taken (EEXIST, a dangling symbolic link too), so never
// through a link another user planted. `permissionBits`, where given, are the
// file's permission bits exactly (the umask does not cut them); otherwise it is
// made as any new file is. Null with errno set when it fails.
std::FILE* CreateNewFile(const std::string& path, const char* mode,
                         std::optional<std::uint32_t> permissionBits = std::nullopt);
// Opens an existing file with `mode` ("rb", "r+b") but not through a symbolic link
// (ELOOP): for a file this run made itself, whose name another user of the folder
// could have swapped for a link meanwhile.
std::FILE* OpenOwnFile(const std::string& path, const char* mode);

// Opens an existing file with std::fopen's `mode` ("rb", "r+b"), but only a regular
// file, and without waiting: a named pipe, a device or a folder is refused (errno
// ESPIPE, or EISDIR for a folder) instead of holding the caller in open() until a
// writer comes, or feeding it bytes for ever. The kind is asked of the opened file
// itself, so that a name swapped for a pipe after an earlier look cannot hang us
// either. Null with errno set on failure; `size`, when given, gets the file's size
// at the moment it was opened. With Links::Refuse, a symbolic link under the name
// is refused too (ELOOP): for Korvel's own files beside a set (its journal).
enum class Links { Follow, Refuse };
std::FILE* OpenRegularFile(const std::string& path, const char* mode, std::uint64_t* size = nullptr,
                           Links links = Links::Follow);
struct FileRecord;
// The same, with the record of the file opened as it was at that moment (what
// RecordOfOpen would answer right after; empty where the system tells none).
std::FILE* OpenRegularFile(const std::string& path, const char* mode, std::uint64_t& size,
                           std::optional<FileRecord>& record, Links links = Links::Follow);

// 64-bit positioning of a stdio stream (fseeko, _fseeki64): 0 on success.
int Seek(std::FILE* file, std::uint64_t offset, int whence);
// The stream's position, or -1.
std::int64_t Tell(std::FILE* file);
// Reads up to `length` bytes of the stream's file from `offset` (pread, ReadFile
// at an offset), whatever the stream's position, from any thread: the bytes read,
// fewer only at the end of the file or where `error` says what stopped it (an
// errno value, 0 when nothing did; EBADF for a stream without a file of the
// system's, such as a cookie stream). Afterwards the stream's position is unknown.
std::size_t ReadAt(std::FILE* file, void* p, std::size_t length, std::uint64_t offset, int& error);
// Cuts the stream's file to `size` bytes (ftruncate, _chsize_s); the stream's
// position stays where it was.
std::error_code CutFile(std::FILE* file, std::uint64_t size);

// Copies up to `length` bytes from `from`'s position to `to`'s in the kernel
// (copy_file_range), moving both positions. The bytes copied (0 at the end of
// `from`), or -1 with `error` set to the errno value; ENOSYS where the system has
// no such call.
std::int64_t CopyInKernel(std::FILE* from, std::FILE* to, std::size_t length, int& error);

// Empty when nothing (or a dangling link) has that name.
std::optional<FileIdentity> IdentityOf(const std::string& path);
// The identity of the file a stream has open, whatever its name is now.
std::optional<FileIdentity> IdentityOfOpen(std::FILE* file);

// What one file is at one moment: its identity, its size and when its data were
// last written. Renaming a file, giving it a second name or other permissions
// keeps its record; writing to it, or another file under its name, does not.
struct FileRecord {
    FileIdentity identity;
    std::uint64_t size = 0;
    // The time of the last write, in the system's own unit (nanoseconds since
    // 1970, or 100 ns since 1601 on Windows): only ever compared.
    std::uint64_t modified = 0;
    bool operator==(const FileRecord&) const = default;
};
// The record of the name `path` itself: a symbolic link's own, not its target's.
// Empty when nothing has that name.
std::optional<FileRecord> RecordOf(const std::string& path);

// What is at `path`, following symbolic links, from one look at it: what KindOf
// answers, and the record of that file (its identity as IdentityOf gives it) where
// the system tells one. Missing, with no record, when nothing is there.
struct FileFacts {
    FileKind kind = FileKind::Missing;
    std::optional<FileRecord> record;
    bool operator==(const FileFacts&) const = default;
};
FileFacts FactsOf(const std::string& path);
// The record of the file a stream has open.
std::optional<FileRecord> RecordOfOpen(std::FILE* file);
// Whether the volume holding `folder` gives each file one number for as long as
// the file lives. FAT and exFAT number files afresh whenever a file is looked up
// again after a while, or the volume is mounted again, and FUSE numbers what it
// is asked about; there a file's record only tells it by its size and time.
bool FileNumbersLast(const std::string& folder);

// The folder a set's files are written in, opened once. While a pin of it lives,
// every call here on a direct child of `folder` (a path whose folder part is
// spelled exactly so, as WorkingNames builds them) works on that opened folder,
// by its descriptor or handle, never by its path again: another user who renames
// the folder away and puts a link to some other folder under its name redirects
// none of them. Pins of one spelling share one opening. On Windows the folder is
// held so that it cannot be renamed or removed meanwhile.
class PinnedFolder {
public:
    // `folder`: a folder part of a path ("" for the current folder), resolved as
    // the path leads now, its last part never through a link.
    explicit PinnedFolder(const std::string& folder);
    ~PinnedFolder();
    PinnedFolder(const PinnedFolder&) = delete;
    PinnedFolder& operator=(const PinnedFolder&) = delete;

    // Why it could not be opened; the calls then use the paths as they are.
    const std::error_code& error() const;
    // Empty while the folder's path still leads to the folder opened; otherwise
    // ReplacedMeanwhile() (or why it cannot be looked up).
    std::error_code stillInPlace() const;

private:
    std::shared_ptr<pins::OpenedFolder> opened_;
};

// The identity of the file this process created under `path` (CreateNewFile),
// until it moved or removed it by that name: what a working file must still be
// when it is synced, given permissions and moved.
std::optional<FileIdentity> CreatedHere(const std::string& path);

// The error of a file or folder that is no longer the one Korvel made or opened:
// another one was put under its name meanwhile.
std::error_code ReplacedMeanwhile();

// What a system error means, for the sentences shown to the user: the errno value
// that fits it (its own value for the generic category; EBUSY for a file another
// program holds open, Windows' sharing and lock violations), or 0 where none fits.
int ErrnoOf(const std::error_code& code);
// The system's own description of an error, untranslated (English) whatever the
// locale, as plain ASCII text.
std::string SystemDescription(const std::error_code& code);

} // namespace korvel::os
