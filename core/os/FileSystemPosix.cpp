#include "os/FileSystem.h"

#include "os/FolderPins.h"

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace korvel::os {

namespace {

std::error_code LastError() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Where a call reaches a name: through the pinned folder it is a child of (its
// descriptor and the child's name), else by the path from the current folder.
struct At {
    std::shared_ptr<pins::OpenedFolder> pin; // keeps the descriptor open for the call
    int fd = AT_FDCWD;
    std::string name;
};

At Reach(const std::string& path) {
    At at;
    at.pin = pins::PinnedFor(path, at.name);
    if (at.pin)
        at.fd = static_cast<int>(at.pin->handle);
    else
        at.name = path;
    return at;
}

// Two names of one call (a link, a move): through the pinned folder when both are
// its children.
std::pair<At, At> Reach(const std::string& a, const std::string& b) {
    std::pair<At, At> at;
    at.first.pin = pins::PinnedFor(a, b, at.first.name, at.second.name);
    if (at.first.pin) {
        at.second.pin = at.first.pin;
        at.first.fd = at.second.fd = static_cast<int>(at.first.pin->handle);
    } else {
        at.first.name = a;
        at.second.name = b;
    }
    return at;
}

FileIdentity IdentityOfStat(const struct stat& st) {
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Opens a file Korvel works on beside a set: never through a symbolic link, and
// without waiting for a named pipe's other end. Checked against `expected` where
// given (EEXIST's stand-in ReplacedMeanwhile() otherwise, in `error`).
int OpenOwn(const std::string& path, int access, const std::optional<FileIdentity>& expected, std::error_code& error) {
    const At at = Reach(path);
    int opened = ::openat(at.fd, at.name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0 && errno == EACCES && access == O_RDONLY) // a file its owner may only write
        opened = ::openat(at.fd, at.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    Descriptor fd(opened);
    if (fd.get() < 0) {
        error = LastError();
        return -1;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = LastError();
        return -1;
    }
    if (expected && IdentityOfStat(st) != *expected) {
        error = ReplacedMeanwhile();
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = {S_ISDIR(st.st_mode) ? EISDIR : ESPIPE, std::generic_category()};
        return -1;
    }
    return fd.release();
}

class PosixLock final : public FileLock {
public:
    PosixLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixLock() override {
        // Removed while still held: whoever opens the name afterwards makes a new
        // file and finds it free, and whoever waits on this one sees it gone.
        const At at = Reach(path_);
        ::unlinkat(at.fd, at.name.c_str(), 0);
        ::close(fd_);
    }

private:
    int fd_;
    std::string path_;
};

} // namespace

namespace pins {

std::intptr_t OpenFolderHandle(const std::string& folder, std::error_code& error) {
    // The path as it leads now (links the user's path holds included), then its
    // last part opened as what it is: a link put there since is refused.
    char* resolved = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!resolved) {
        error = LastError();
        return -1;
    }
    const int fd = ::open(resolved, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::free(resolved);
    if (fd < 0) {
        error = LastError();
        return -1;
    }
    return fd;
}

void CloseFolderHandle(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

} // namespace pins

std::error_code PinnedFolder::stillInPlace() const {
    if (opened_->handle == -1)
        return opened_->error;
    struct stat opened {
    }, named{};
    if (::fstat(static_cast<int>(opened_->handle), &opened) != 0)
        return LastError();
    if (::stat(opened_->folder.empty() ? "." : opened_->folder.c_str(), &named) != 0)
        return errno == ENOENT ? ReplacedMeanwhile() : LastError();
    return IdentityOfStat(opened) == IdentityOfStat(named) ? std::error_code() : ReplacedMeanwhile();
}

std::filesystem::path NativePath(const std::string& utf8) { return std::filesystem::path(utf8); }

std::error_code SyncFile(const std::string& path, const std::optional<FileIdentity>& expected) {
    std::error_code error;
    Descriptor fd(OpenOwn(path, O_RDONLY, expected, error));
    if (fd.get() < 0)
        return error;
    if (::fsync(fd.get()) != 0)
        return LastError();
    return {};
}

std::error_code SyncFolder(const std::string& folder) {
    // A pinned folder's own descriptor: the folder the steps went to.
    if (const auto pin = pins::PinOf(folder))
        return ::fsync(static_cast<int>(pin->handle)) == 0 ? std::error_code() : LastError();
    Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return LastError();
    if (::fsync(fd.get()) != 0)
        return LastError();
    return {};
}

void StartWriteBack(std::FILE* file, std::uint64_t offset, std::uint64_t length) {
#ifdef __linux__
    ::sync_file_range(::fileno(file), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)offset;
    (void)length;
#endif
}

std::error_code HardLink(const std::string& existing, const std::string& link) {
    const auto [from, to] = Reach(existing, link);
    if (::linkat(from.fd, from.name.c_str(), to.fd, to.name.c_str(), 0) != 0)
        return LastError();
    return {};
}

std::error_code Replace(const std::string& from, const std::string& to) {
    const auto [source, target] = Reach(from, to);
    if (::renameat(source.fd, source.name.c_str(), target.fd, target.name.c_str()) != 0)
        return LastError();
    pins::ForgetCreated(from);
    return {};
}

std::error_code RemoveFile(const std::string& path) {
    const At at = Reach(path);
    if (::unlinkat(at.fd, at.name.c_str(), 0) != 0)
        return LastError();
    pins::ForgetCreated(path);
    return {};
}

namespace {

// What fstatat() says is at `path` (with `flags` 0 or AT_SYMLINK_NOFOLLOW).
bool StatAt(const std::string& path, int flags, struct stat& st) {
    const At at = Reach(path);
    return ::fstatat(at.fd, at.name.c_str(), &st, flags) == 0;
}

FileKind KindBy(int flags, const std::string& path) {
    struct stat st {};
    if (!StatAt(path, flags, st))
        return FileKind::Missing;
    if (S_ISREG(st.st_mode))
        return FileKind::Regular;
    if (S_ISDIR(st.st_mode))
        return FileKind::Folder;
    return FileKind::Other;
}

} // namespace

FileKind KindOf(const std::string& path) { return KindBy(0, path); }

bool NameTaken(const std::string& path) {
    struct stat st {};
    return StatAt(path, AT_SYMLINK_NOFOLLOW, st);
}

FileKind KindOfName(const std::string& path) { return KindBy(AT_SYMLINK_NOFOLLOW, path); }

std::optional<Permissions> PermissionsOf(const std::string& path) {
    struct stat st {};
    if (!StatAt(path, 0, st))
        return std::nullopt;
    return Permissions{static_cast<std::uint32_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

std::error_code ApplyPermissions(const std::string& path, const Permissions& permissions,
                                 const std::optional<FileIdentity>& expected) {
    std::error_code error;
    Descriptor fd(OpenOwn(path, O_RDONLY, expected, error));
    if (fd.get() < 0)
        return error;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return LastError();
    // Owner and group first: a change of owner clears the set-id bits the mode restores.
    const uid_t owner = permissions.owner >= 0 && static_cast<uid_t>(permissions.owner) != st.st_uid
                            ? static_cast<uid_t>(permissions.owner)
                            : static_cast<uid_t>(-1);
    const gid_t group = permissions.group >= 0 && static_cast<gid_t>(permissions.group) != st.st_gid
                            ? static_cast<gid_t>(permissions.group)
                            : static_cast<gid_t>(-1);
    if (owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) {
        // Only root gives files away; a user may pick another group of their own.
        // Whatever is refused stays as the new file has it.
        if (::fchown(fd.get(), owner, static_cast<gid_t>(-1)) != 0 && errno != EPERM)
            return LastError();
        if (group != static_cast<gid_t>(-1) && ::fchown(fd.get(), static_cast<uid_t>(-1), group) != 0 && errno != EPERM)
            return LastError();
    }
    if (::fchmod(fd.get(), static_cast<mode_t>(permissions.mode)) != 0)
        return LastError();
    return {};
}

bool MayReplaceName(const std::string& path) {
    struct stat folder {
    }, file{};
    const At at = Reach(path);
    const int looked = at.pin ? ::fstat(at.fd, &folder) : ::stat(FolderOf(path).c_str(), &folder);
    if (looked != 0 || (folder.st_mode & S_ISVTX) == 0)
        return true;
    // Root passes the sticky bit (CAP_FOWNER), and so does the folder's owner.
    const uid_t me = ::geteuid();
    if (me == 0 || folder.st_uid == me)
        return true;
    return !StatAt(path, AT_SYMLINK_NOFOLLOW, file) || file.st_uid == me;
}

std::optional<std::string> OwnerOf(const std::string& path) {
    struct stat st {};
    if (!StatAt(path, AT_SYMLINK_NOFOLLOW, st))
        return std::nullopt;
    return std::to_string(st.st_uid);
}

std::string CurrentUser() { return std::to_string(::geteuid()); }

std::unique_ptr<FileLock> FileLock::TryAcquire(const std::string& path, std::optional<std::uint32_t> permissionBits,
                                               bool& busy, std::error_code& error) {
    busy = false;
    error.clear();
    const At at = Reach(path);
    // O_NONBLOCK: a named pipe under the lock's name is opened without waiting for
    // its other end, and then refused for what it is.
    constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (;;) {
        // An existing lock file is opened for reading where it may not be written
        // (another member's, in a shared folder): flock() locks it all the same.
        int fd = ::openat(at.fd, at.name.c_str(), O_RDWR | kOpen);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd = ::openat(at.fd, at.name.c_str(), O_RDONLY | kOpen);
        if (fd < 0 && errno == ENOENT) {
            fd = ::openat(at.fd, at.name.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpen, 0644);
            if (fd < 0 && errno == EEXIST)
                continue; // somebody made it meanwhile: take theirs
            if (fd >= 0 && permissionBits)
                ::fchmod(fd, static_cast<mode_t>(*permissionBits & 0666));
        }
        Descriptor held(fd);
        if (held.get() < 0) {
            // O_NOFOLLOW's refusal of a symbolic link: a name in the way, not a loop.
            error = errno == ELOOP ? std::make_error_code(std::errc::file_exists) : LastError();
            return nullptr;
        }
        struct stat mine {};
        if (::fstat(held.get(), &mine) != 0) {
            error = LastError();
            return nullptr;
        }
        if (!S_ISREG(mine.st_mode)) {
            error = {S_ISDIR(mine.st_mode) ? EISDIR : ESPIPE, std::generic_category()};
            return nullptr;
        }
        if (::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                busy = true;
                return nullptr;
            }
            error = LastError();
            return nullptr;
        }
        // The holder before us may have removed the file between our open and our
        // lock: then we hold a file nobody else will ever find. Try again.
        struct stat named {};
        if (::fstatat(at.fd, at.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_dev == named.st_dev &&
            mine.st_ino == named.st_ino)
            return std::make_unique<PosixLock>(held.release(), path);
    }
}

std::string ComparableName(const std::string& name) { return name; }

namespace {

// One UTF-8 sequence at `at`: its code point, and its length (0 when the bytes
// there are no valid sequence).
char32_t DecodeUtf8(const std::string& text, std::size_t at, std::size_t& length) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + length > text.size()) {
        length = 0;
        return 0;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            length = 0;
            return 0;
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // The shortest form only, and no surrogate: "C0 AE" is not ".", nor "C0 80" NUL.
    // A lenient decoder would give two names one folding, so that a name read from
    // the disk could stand for ".." or a separator.
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kShortest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        length = 0;
        return 0;
    }
    return c;
}

void EncodeUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// "a" for "A" and "A" for "a", in ASCII letters only: a spelling of `name` that a
// folder telling case apart does not take for it.
std::string OtherCase(const std::string& name) {
    std::string other = name;
    for (char& c : other)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return other;
}

} // namespace

std::string FoldedName(const std::string& name) {
    // Unicode's case mapping, whatever locale the user runs in.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        std::size_t length = 0;
        const char32_t c = DecodeUtf8(name, at, length);
        if (length == 0) { // not UTF-8: the byte as it is
            folded += name[at++];
            continue;
        }
        if (c < 0x80)
            folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        else
            EncodeUtf8(unicode != locale_t(0) ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode)) : c,
                       folded);
        at += length;
    }
    return folded;
}

bool FoldsCase(const std::string& folder) {
    const std::string dir = folder.empty() ? "." : folder;
    const std::string prefix = dir.back() == '/' ? dir : dir + "/";
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(listing))
            names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    const std::unordered_set<std::string> listed(names.begin(), names.end());
    // One name with a letter tells: where its other spelling is no entry of its own,
    // the folder finds it under that spelling only if it ignores case.
    for (const std::string& name : names) {
        const std::string other = OtherCase(name);
        if (other == name)
            continue;
        if (listed.count(other) != 0)
            return false;
        struct stat st {};
        return ::lstat((prefix + other).c_str(), &st) == 0;
    }
    // No such name yet: a file of our own, looked up the same way.
    const std::string probe = prefix + "~korvel-case-" + std::to_string(::getpid());
    std::FILE* made = CreateNewFile(probe, "wb");
    if (!made)
        return false;
    std::fclose(made);
    struct stat st {};
    const bool folds = ::lstat((prefix + OtherCase(probe.substr(prefix.size()))).c_str(), &st) == 0;
    RemoveFile(probe);
    return folds;
}

std::string Utf8Name(const std::filesystem::path& path) { return path.string(); }

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::FILE* CreateNewFile(const std::string& path, const char* mode, std::optional<std::uint32_t> permissionBits) {
    const bool reads = std::strchr(mode, '+') != nullptr;
    const At at = Reach(path);
    const int fd =
        ::openat(at.fd, at.name.c_str(), (reads ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    std::FILE* fp = nullptr;
    if ((!permissionBits || ::fchmod(fd, static_cast<mode_t>(*permissionBits & 07777)) == 0) && ::fstat(fd, &st) == 0)
        fp = ::fdopen(fd, mode);
    if (!fp) {
        const int error = errno;
        ::unlinkat(at.fd, at.name.c_str(), 0);
        ::close(fd);
        errno = error;
        return nullptr;
    }
    // Only where file numbers last: elsewhere a file's number may change under it.
    if (FileNumbersLast(FolderOf(path)))
        pins::NoteCreated(path, IdentityOfStat(st));
    return fp;
}

std::FILE* OpenOwnFile(const std::string& path, const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    const At at = Reach(path);
    const int fd = ::openat(at.fd, at.name.c_str(), (update ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::FILE* fp = ::fdopen(fd, mode);
    if (!fp) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return fp;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (!StatAt(path, 0, st))
        return std::nullopt;
    return IdentityOfStat(st);
}

std::optional<FileIdentity> IdentityOfOpen(std::FILE* file) {
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

namespace {

FileRecord RecordFrom(const struct stat& st) {
    return FileRecord{{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                      static_cast<std::uint64_t>(st.st_size),
                      static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                          static_cast<std::uint64_t>(st.st_mtim.tv_nsec)};
}

} // namespace

std::optional<FileRecord> RecordOf(const std::string& path) {
    struct stat st {};
    if (!StatAt(path, AT_SYMLINK_NOFOLLOW, st))
        return std::nullopt;
    return RecordFrom(st);
}

FileFacts FactsOf(const std::string& path) {
    struct stat st {};
    if (!StatAt(path, 0, st))
        return {};
    const FileKind kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                          : S_ISDIR(st.st_mode) ? FileKind::Folder
                                                : FileKind::Other;
    return FileFacts{kind, RecordFrom(st)};
}

std::optional<FileRecord> RecordOfOpen(std::FILE* file) {
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0)
        return std::nullopt;
    return RecordFrom(st);
}

bool FileNumbersLast(const std::string& folder) {
#ifdef __linux__
    struct statfs volume {};
    if (::statfs(folder.empty() ? "." : folder.c_str(), &volume) != 0)
        return true;
    constexpr unsigned long kFat = 0x4d44, kExFat = 0x2011BAB0, kFuse = 0x65735546;
    const auto type = static_cast<unsigned long>(volume.f_type);
    return type != kFat && type != kExFat && type != kFuse;
#else
    (void)folder;
    return true;
#endif
}

int ErrnoOf(const std::error_code& code) {
    // The system category's values are errno values here.
    if (code.category() == std::generic_category() || code.category() == std::system_category())
        return code.value();
    return 0;
}

std::string SystemDescription(const std::error_code& code) {
    // strerror() speaks the process locale, in its encoding (Shift-JIS under
    // ja_JP.SJIS); the C locale's text is plain ASCII.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (c != locale_t(0) && ErrnoOf(code) != 0)
        return strerror_l(code.value(), c);
    return "error " + std::to_string(code.value());
}

namespace {

// OpenRegularFile, with what the opened file's fstat told (`st`).
std::FILE* OpenRegular(const std::string& path, const char* mode, Links links, struct stat& st) {
    const bool update = std::strchr(mode, '+') != nullptr;
    // O_NONBLOCK: open() of a named pipe returns at once instead of waiting for a
    // writer. Regular files ignore it; it is taken off again below all the same.
    const At at = Reach(path);
    const int fd =
        ::openat(at.fd, at.name.c_str(),
                 (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0));
    if (fd < 0)
        return nullptr;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = ESPIPE;
    // Of the flags a descriptor's status may change, it was opened with
    // O_NONBLOCK alone: setting none takes that off without asking for them.
    else if (::fcntl(fd, F_SETFL, 0) != 0)
        error = errno;
    std::FILE* fp = error == 0 ? ::fdopen(fd, mode) : nullptr;
    if (!fp) {
        if (error == 0)
            error = errno;
        ::close(fd);
        errno = error != 0 ? error : EIO;
        return nullptr;
    }
    return fp;
}

} // namespace

std::FILE* OpenRegularFile(const std::string& path, const char* mode, std::uint64_t* size, Links links) {
    struct stat st {};
    std::FILE* fp = OpenRegular(path, mode, links, st);
    if (fp && size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return fp;
}

std::FILE* OpenRegularFile(const std::string& path, const char* mode, std::uint64_t& size,
                           std::optional<FileRecord>& record, Links links) {
    struct stat st {};
    std::FILE* fp = OpenRegular(path, mode, links, st);
    if (fp) {
        size = static_cast<std::uint64_t>(st.st_size);
        record = RecordFrom(st);
    }
    return fp;
}

int Seek(std::FILE* file, std::uint64_t offset, int whence) {
    return ::fseeko(file, static_cast<off_t>(offset), whence);
}

std::int64_t Tell(std::FILE* file) { return static_cast<std::int64_t>(::ftello(file)); }

std::size_t ReadAt(std::FILE* file, void* p, std::size_t length, std::uint64_t offset, int& error) {
    error = 0;
    const int fd = ::fileno(file);
    if (fd < 0) {
        error = EBADF;
        return 0;
    }
    auto* to = static_cast<unsigned char*>(p);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, to + done, length - done, static_cast<off_t>(offset + done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        error = errno != 0 ? errno : EIO;
        break;
    }
    return done;
}

std::error_code CutFile(std::FILE* file, std::uint64_t size) {
    if (::ftruncate(::fileno(file), static_cast<off_t>(size)) != 0)
        return LastError();
    return {};
}

std::int64_t CopyInKernel(std::FILE* from, std::FILE* to, std::size_t length, int& error) {
#ifdef __linux__
    errno = 0;
    const ssize_t n = ::copy_file_range(::fileno(from), nullptr, ::fileno(to), nullptr, length, 0);
    error = n < 0 ? errno : 0;
    return n;
#else
    (void)from, (void)to, (void)length;
    error = ENOSYS;
    return -1;
#endif
}

} // namespace korvel::os
