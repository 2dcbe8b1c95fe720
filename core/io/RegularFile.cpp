#include "io/RegularFile.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>

#include "os/FileSystem.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace korvel {

#ifdef _WIN32

std::FILE* OpenRegularFile(const std::string& path, const char* mode, std::uint64_t* size) {
    // Opening a pipe or device by a file name does not wait on Windows.
    std::FILE* fp = os::OpenFile(path, mode);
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

#else

std::FILE* OpenRegularFile(const std::string& path, const char* mode, std::uint64_t* size) {
    const bool update = std::strchr(mode, '+') != nullptr;
    // O_NONBLOCK: open() of a named pipe returns at once instead of waiting for a
    // writer. Regular files ignore it; it is taken off again below all the same.
    const int fd = ::open(path.c_str(), (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = ESPIPE;
    else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            error = errno;
    }
    std::FILE* fp = error == 0 ? ::fdopen(fd, mode) : nullptr;
    if (!fp) {
        if (error == 0)
            error = errno;
        ::close(fd);
        errno = error != 0 ? error : EIO;
        return nullptr;
    }
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return fp;
}

#endif

} // namespace korvel
