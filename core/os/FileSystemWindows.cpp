#include "os/FileSystem.h"

#include "os/FolderPins.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace korvel::os {

namespace {

// How long a file another program holds open (a virus scanner, an indexer, a GIS
// that is just closing it) is waited for before the user is told.
constexpr DWORD kHeldRetries = 20;
constexpr DWORD kHeldPause = 100; // milliseconds

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// The name handed to the wide-character calls. An absolute name of MAX_PATH or more
// gets the "\\?\" prefix, which lifts the limit where the manifest's longPathAware
// is not honoured (the system setting is off, or an older Windows).
std::wstring Win32Path(const std::string& utf8) {
    std::wstring path = Wide(utf8);
    if (path.size() < MAX_PATH || path.starts_with(L"\\\\?\\"))
        return path;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    if (path.size() > 2 && path[1] == L':' && path[2] == L'\\')
        return L"\\\\?\\" + path;
    if (path.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + path.substr(2);
    return path;
}

bool Held(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// A Win32 error as a std::error_code: the generic code where one means the same, so
// that callers written against errno values understand it; otherwise the system's
// own code (a sharing violation among them: ErrnoOf() names it for the sentences).
std::error_code FromWin32(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS:
        return std::make_error_code(std::errc::io_error);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return std::make_error_code(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
        return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_NOT_SAME_DEVICE:
        return std::make_error_code(std::errc::cross_device_link);
    case ERROR_DIR_NOT_EMPTY:
        return std::make_error_code(std::errc::directory_not_empty);
    case ERROR_TOO_MANY_OPEN_FILES:
        return std::make_error_code(std::errc::too_many_files_open);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return std::make_error_code(std::errc::not_enough_memory);
    case ERROR_FILENAME_EXCED_RANGE:
        return std::make_error_code(std::errc::filename_too_long);
    case ERROR_DIRECTORY:
        return std::make_error_code(std::errc::not_a_directory);
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return std::make_error_code(std::errc::operation_not_supported);
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
        return std::make_error_code(std::errc::io_error);
    default:
        return {static_cast<int>(error), std::system_category()};
    }
}

std::error_code LastError() { return FromWin32(GetLastError()); }

// A handle closed when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid())
            CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens what is at `path` (a folder too), following symbolic links, to ask about it.
HANDLE OpenToQuery(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether another program holds `path` so that it cannot be removed or replaced.
bool HeldOpen(const std::wstring& path) {
    HANDLE probe =
        CreateFileW(path.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    return Held(GetLastError());
}

// Runs `attempt` (a Win32 call answering TRUE on success) until it succeeds, fails
// for another reason than a file held by another program, or the wait is over.
// Replacing and removing a held file fails with ERROR_ACCESS_DENIED rather than a
// sharing violation; `names` are then probed, so that the caller hears which.
template <typename Attempt>
std::error_code WhileHeld(Attempt attempt, std::initializer_list<const std::wstring*> names) {
    for (DWORD tries = 0;; ++tries) {
        if (attempt())
            return {};
        DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED)
            for (const std::wstring* name : names)
                if (HeldOpen(*name)) {
                    error = ERROR_SHARING_VIOLATION;
                    break;
                }
        if (!Held(error) || tries + 1 >= kHeldRetries)
            return FromWin32(error);
        Sleep(kHeldPause);
    }
}

class WindowsLock final : public FileLock {
public:
    explicit WindowsLock(HANDLE handle) : handle_(handle) {}
    // The file was opened to be deleted on close: closing the last handle (also
    // when the process dies) removes it.
    ~WindowsLock() override { CloseHandle(handle_); }

private:
    HANDLE handle_;
};

FileIdentity IdentityOfInfo(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Opens the name `path` itself (a link or junction is opened, never followed)
// with `access`, and checks it is `expected` where given and a plain file.
HANDLE OpenOwn(const std::string& path, DWORD access, const std::optional<FileIdentity>& expected,
               std::error_code& error) {
    Handle file(CreateFileW(Win32Path(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) {
        error = LastError();
        return INVALID_HANDLE_VALUE;
    }
    if (expected && IdentityOfInfo(info) != *expected) {
        error = ReplacedMeanwhile();
        return INVALID_HANDLE_VALUE;
    }
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        error = std::make_error_code((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? std::errc::is_a_directory
                                                                                        : std::errc::file_exists);
        return INVALID_HANDLE_VALUE;
    }
    return file.release();
}

} // namespace

namespace pins {

// The folder is held without sharing its deletion: while the pin lives nobody
// can rename or remove it, nor any folder above it, so its path keeps leading
// to the folder opened and no step can be redirected.
std::intptr_t OpenFolderHandle(const std::string& folder, std::error_code& error) {
    const std::wstring given = Win32Path(folder.empty() ? "." : folder);
    Handle followed(
        CreateFileW(given.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!followed.valid()) {
        error = LastError();
        return -1;
    }
    std::wstring resolved(32768, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(followed.get(), resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    if (length == 0 || length >= resolved.size()) {
        error = LastError();
        return -1;
    }
    resolved.resize(length);
    Handle held(CreateFileW(resolved.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!held.valid() || !GetFileInformationByHandle(held.get(), &info)) {
        error = LastError();
        return -1;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        error = std::make_error_code(std::errc::not_a_directory);
        return -1;
    }
    return reinterpret_cast<std::intptr_t>(held.release());
}

void CloseFolderHandle(std::intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

} // namespace pins

std::error_code PinnedFolder::stillInPlace() const {
    if (opened_->handle == -1)
        return opened_->error;
    BY_HANDLE_FILE_INFORMATION opened{}, named{};
    Handle now(OpenToQuery(Win32Path(opened_->folder.empty() ? "." : opened_->folder)));
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(opened_->handle), &opened))
        return LastError();
    if (!now.valid() || !GetFileInformationByHandle(now.get(), &named))
        return ReplacedMeanwhile();
    return IdentityOfInfo(opened) == IdentityOfInfo(named) ? std::error_code() : ReplacedMeanwhile();
}

std::filesystem::path NativePath(const std::string& utf8) { return std::filesystem::path(Wide(utf8)); }

std::string Utf8Name(const std::filesystem::path& path) { return Narrow(path.native()); }

std::error_code SyncFile(const std::string& path, const std::optional<FileIdentity>& expected) {
    // FlushFileBuffers needs a handle that may write.
    std::error_code error;
    Handle file(OpenOwn(path, GENERIC_WRITE, expected, error));
    if (!file.valid())
        return error;
    if (!FlushFileBuffers(file.get()))
        return LastError();
    return {};
}

// Windows has no call that makes a folder's entries durable; the moves are written
// through instead (MOVEFILE_WRITE_THROUGH).
std::error_code SyncFolder(const std::string&) { return {}; }

void StartWriteBack(std::FILE*, std::uint64_t, std::uint64_t) {}

std::error_code HardLink(const std::string& existing, const std::string& link) {
    const std::wstring file = Win32Path(existing);
    // A file another program holds without sharing deletion keeps every name it has
    // until that program lets go: a second name made now could not be removed.
    if (HeldOpen(file))
        return {static_cast<int>(ERROR_SHARING_VIOLATION), std::system_category()};
    if (!CreateHardLinkW(Win32Path(link).c_str(), file.c_str(), nullptr))
        return LastError();
    return {};
}

namespace {

// Opens the name `path` itself (never following a link) to rename or delete it.
HANDLE OpenToChange(const std::wstring& path) {
    return CreateFileW(path.c_str(), DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

std::error_code Replace(const std::string& from, const std::string& to) {
    // Two names of one file: nothing to move, as rename() does on POSIX systems.
    if (const auto id = IdentityOf(from); id && id == IdentityOf(to))
        return {};
    const std::wstring source = Win32Path(from);
    const std::wstring target = Win32Path(to);
    // The new name in full: a rename by handle takes no current folder.
    std::wstring full(32768, L'\0');
    const DWORD length = GetFullPathNameW(target.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return LastError();
    full.resize(length);
    // Renamed by its handle: the file opened is the file moved, whatever its name
    // holds a moment later.
    std::string rename(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t), '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(rename.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, full.c_str(), info->FileNameLength);
    const std::error_code error = WhileHeld(
        [&] {
            Handle file(OpenToChange(source));
            return file.valid() &&
                   SetFileInformationByHandle(file.get(), FileRenameInfo, info, static_cast<DWORD>(rename.size()));
        },
        {&target, &source});
    if (!error)
        pins::ForgetCreated(from);
    // A folder in the way is refused as rename() refuses it, not as a denied access.
    if (error == std::errc::permission_denied && KindOf(to) == FileKind::Folder)
        return std::make_error_code(std::errc::is_a_directory);
    return error;
}

std::error_code RemoveFile(const std::string& path) {
    const std::wstring name = Win32Path(path);
    // Deleted by its handle: a link under the name goes, never what it leads to.
    FILE_DISPOSITION_INFO disposition{TRUE};
    const std::error_code error = WhileHeld(
        [&] {
            Handle file(OpenToChange(name));
            return file.valid() &&
                   SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof(disposition));
        },
        {&name});
    if (!error)
        pins::ForgetCreated(path);
    return error;
}

FileKind KindOf(const std::string& path) {
    Handle file(OpenToQuery(Win32Path(path)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) {
        // A device name (NUL, CON) opens but tells nothing.
        return file.valid() ? FileKind::Other : FileKind::Missing;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileKind::Folder;
    return GetFileType(file.get()) == FILE_TYPE_DISK ? FileKind::Regular : FileKind::Other;
}

bool NameTaken(const std::string& path) {
    return GetFileAttributesW(Win32Path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

FileKind KindOfName(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Win32Path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileKind::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return FileKind::Other;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileKind::Folder;
    return FileKind::Regular;
}

// Windows keeps one bit of its own: read-only. It reads as the write bits missing.
std::optional<Permissions> PermissionsOf(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Win32Path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    Permissions permissions;
    permissions.mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        permissions.mode |= 0111;
    return permissions;
}

std::error_code ApplyPermissions(const std::string& path, const Permissions& permissions,
                                 const std::optional<FileIdentity>& expected) {
    std::error_code error;
    Handle file(OpenOwn(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, expected, error));
    FILE_BASIC_INFO basic{};
    if (!file.valid())
        return error;
    if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof(basic)))
        return LastError();
    const bool readOnly = (permissions.mode & 0222) == 0;
    const DWORD attributes = basic.FileAttributes;
    const DWORD wanted = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
    if (wanted == attributes)
        return {};
    basic.FileAttributes = wanted;
    if (!SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof(basic)))
        return LastError();
    return {};
}

// The permission bits stay POSIX's: a lock file deleted on close has no read-only
// attribute to share.
std::unique_ptr<FileLock> FileLock::TryAcquire(const std::string& path, std::optional<std::uint32_t>, bool& busy,
                                               std::error_code& error) {
    busy = false;
    error.clear();
    const std::wstring name = Win32Path(path);
    for (DWORD tries = 0;; ++tries) {
        // A link (or junction) under the lock's name is another user's, never ours:
        // refused, as a name in the way.
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            error = std::make_error_code(std::errc::file_exists);
            return nullptr;
        }
        // Opened unshared: a second opener fails with a sharing violation while we
        // hold it. Deleted on close, so that a holder that died leaves nothing. A
        // link put there since the look above is opened itself, never followed, so
        // the file it points to is neither locked nor deleted.
        HANDLE handle =
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return std::make_unique<WindowsLock>(handle);
        const DWORD failure = GetLastError();
        if (Held(failure)) {
            busy = true;
            return nullptr;
        }
        // The previous holder's file waits to be deleted (its last handle is being
        // closed): it is free in a moment.
        if (failure == ERROR_ACCESS_DENIED && tries + 1 < kHeldRetries &&
            GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
            Sleep(kHeldPause / 4);
            continue;
        }
        error = FromWin32(failure);
        return nullptr;
    }
}

std::string ComparableName(const std::string& name) {
    // NTFS compares names through its table of upper-case letters; "/" and "\"
    // separate the same way.
    std::string folded = FoldedName(name);
    for (char& c : folded)
        if (c == '/')
            c = '\\';
    return folded;
}

std::string FoldedName(const std::string& name) {
    std::wstring wide = Wide(name);
    if (!wide.empty())
        CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Narrow(wide);
}

// NTFS and FAT ignore case; a folder made case-sensitive for Linux programs
// (fsutil's per-folder flag) is not one Korvel's users meet.
bool FoldsCase(const std::string&) { return true; }

std::FILE* OpenFile(const std::string& path, const char* mode) {
    const std::wstring name = Win32Path(path);
    const std::wstring wideMode = Wide(mode);
    for (DWORD tries = 0;; ++tries) {
        SetLastError(ERROR_SUCCESS);
        if (std::FILE* file = _wfopen(name.c_str(), wideMode.c_str()))
            return file;
        // The C runtime calls every refusal EACCES and a name too long ENOENT; the
        // system's own error says which it was.
        const DWORD failure = GetLastError();
        if (Held(failure) && tries + 1 < kHeldRetries) {
            Sleep(kHeldPause);
            continue;
        }
        if (Held(failure))
            errno = EBUSY;
        else if (failure == ERROR_FILENAME_EXCED_RANGE)
            errno = ENAMETOOLONG;
        return nullptr;
    }
}

std::FILE* CreateNewFile(const std::string& path, const char* mode, std::optional<std::uint32_t> permissionBits) {
    const std::wstring name = Win32Path(path);
    // CREATE_NEW fails on any name that is taken, a symbolic link or junction too.
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const int error = ErrnoOf(LastError());
        errno = error != 0 ? error : EACCES;
        return nullptr;
    }
    // Only the read-only attribute has a meaning here, and a file is written
    // before it gets its final permissions: the other bits are left as they are.
    (void)permissionBits;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool numbered = GetFileInformationByHandle(handle, &info) != 0;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_RDWR);
    if (fd < 0) {
        CloseHandle(handle);
        DeleteFileW(name.c_str());
        errno = EMFILE;
        return nullptr;
    }
    std::FILE* fp = _fdopen(fd, mode);
    if (!fp) {
        const int error = errno;
        _close(fd);
        DeleteFileW(name.c_str());
        errno = error;
        return nullptr;
    }
    // Only where file numbers last: FAT's change when the file moves.
    if (numbered && FileNumbersLast(FolderOf(path)))
        pins::NoteCreated(path, IdentityOfInfo(info));
    return fp;
}

// Making a symbolic link takes a privilege on Windows that a co-worker does not
// have by default; the file's own name is opened as everywhere else.
std::FILE* OpenOwnFile(const std::string& path, const char* mode) { return OpenFile(path, mode); }

namespace {

std::optional<std::string> SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &text))
        return std::nullopt;
    std::string owner = Narrow(text);
    LocalFree(text);
    return owner;
}

} // namespace

bool MayReplaceName(const std::string&) { return true; }

std::optional<std::string> OwnerOf(const std::string& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(Win32Path(path).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return std::nullopt;
    auto text = SidText(owner);
    LocalFree(descriptor);
    return text;
}

std::string CurrentUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    std::optional<std::string> user;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        user = SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    CloseHandle(token);
    return user.value_or(std::string());
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    Handle file(OpenToQuery(Win32Path(path)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info))
        return std::nullopt;
    return IdentityOfInfo(info);
}

std::optional<FileIdentity> IdentityOfOpen(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

namespace {

FileRecord RecordFrom(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileRecord{
        {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime};
}

} // namespace

std::optional<FileRecord> RecordOf(const std::string& path) {
    // The name itself: a reparse point (a symbolic link, a junction) is not followed.
    Handle file(CreateFileW(Win32Path(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info))
        return std::nullopt;
    return RecordFrom(info);
}

FileFacts FactsOf(const std::string& path) {
    Handle file(OpenToQuery(Win32Path(path)));
    if (!file.valid())
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    // A device name (NUL, CON) opens but tells nothing, as for KindOf.
    if (!GetFileInformationByHandle(file.get(), &info))
        return FileFacts{FileKind::Other, std::nullopt};
    const FileKind kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder
                          : GetFileType(file.get()) == FILE_TYPE_DISK        ? FileKind::Regular
                                                                             : FileKind::Other;
    return FileFacts{kind, RecordFrom(info)};
}

std::optional<FileRecord> RecordOfOpen(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return RecordFrom(info);
}

bool FileNumbersLast(const std::string& folder) {
    // NTFS and ReFS keep a file's index for its life; FAT and exFAT derive it from
    // where the file's entry is, which a move changes.
    wchar_t root[MAX_PATH + 1] = {};
    wchar_t system[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(Win32Path(folder.empty() ? "." : folder).c_str(), root, MAX_PATH) ||
        !GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH))
        return true;
    const std::wstring_view name(system);
    return name != L"FAT" && name != L"FAT32" && name != L"exFAT";
}

int ErrnoOf(const std::error_code& code) {
    if (code.category() == std::generic_category())
        return code.value();
    if (code.category() != std::system_category())
        return 0;
    const DWORD error = static_cast<DWORD>(code.value());
    if (Held(error))
        return EBUSY;
    const std::error_code generic = FromWin32(error);
    return generic.category() == std::generic_category() ? generic.value() : 0;
}

std::string SystemDescription(const std::error_code& code) {
    if (code.category() == std::generic_category())
        return std::strerror(code.value()); // the C runtime's text is English only
    wchar_t* text = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length =
        FormatMessageW(flags, nullptr, static_cast<DWORD>(code.value()), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                       reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string description;
    if (length != 0 && text) {
        std::wstring_view view(text, length);
        while (!view.empty() &&
               (view.back() == L'\r' || view.back() == L'\n' || view.back() == L' ' || view.back() == L'.'))
            view.remove_suffix(1);
        bool ascii = true;
        for (wchar_t c : view)
            ascii = ascii && c < 0x80;
        if (ascii)
            description = Narrow(view);
    }
    if (text)
        LocalFree(text);
    // No English text installed: the number says it to whoever looks it up.
    if (description.empty())
        description = "Windows error " + std::to_string(code.value());
    return description;
}

std::FILE* OpenRegularFile(const std::string& path, const char* mode, std::uint64_t* size, Links links) {
    // Opening a pipe or device by a file name does not wait on Windows.
    if (links == Links::Refuse && KindOfName(path) == FileKind::Other) {
        errno = ELOOP;
        return nullptr;
    }
    std::FILE* fp = OpenFile(path, mode);
    if (!fp)
        return nullptr;
    struct _stat64 st {};
    if (_fstat64(_fileno(fp), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        const bool folder = (st.st_mode & _S_IFMT) == _S_IFDIR;
        std::fclose(fp);
        errno = folder ? EISDIR : ESPIPE;
        return nullptr;
    }
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return fp;
}

std::FILE* OpenRegularFile(const std::string& path, const char* mode, std::uint64_t& size,
                           std::optional<FileRecord>& record, Links links) {
    std::FILE* fp = OpenRegularFile(path, mode, &size, links);
    if (fp)
        record = RecordOfOpen(fp);
    return fp;
}

int Seek(std::FILE* file, std::uint64_t offset, int whence) {
    return _fseeki64(file, static_cast<__int64>(offset), whence);
}

std::int64_t Tell(std::FILE* file) { return _ftelli64(file); }

std::size_t ReadAt(std::FILE* file, void* p, std::size_t length, std::uint64_t offset, int& error) {
    error = 0;
    const int fd = _fileno(file);
    const HANDLE handle = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        error = EBADF;
        return 0;
    }
    auto* to = static_cast<unsigned char*>(p);
    std::size_t done = 0;
    while (done < length) {
        OVERLAPPED at{};
        const std::uint64_t where = offset + done;
        at.Offset = static_cast<DWORD>(where);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(length - done, std::size_t{1} << 30));
        DWORD got = 0;
        if (!ReadFile(handle, to + done, ask, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            const std::error_code e = LastError();
            error = e.category() == std::generic_category() ? e.value() : EIO;
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::error_code CutFile(std::FILE* file, std::uint64_t size) {
    if (const errno_t error = _chsize_s(_fileno(file), static_cast<__int64>(size)))
        return {error, std::generic_category()};
    return {};
}

std::int64_t CopyInKernel(std::FILE*, std::FILE*, std::size_t, int& error) {
    error = ENOSYS;
    return -1;
}

} // namespace korvel::os
