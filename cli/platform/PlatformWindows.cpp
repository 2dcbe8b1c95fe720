#include "platform/Platform.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include "os/FileSystem.h"
#include "platform/InterruptWindows.h"

namespace korvel::cli {

namespace {

HANDLE HandleOf(std::FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

std::wstring Wide(const std::string& utf8) { return os::NativePath(utf8).native(); }

} // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
    // argv holds the arguments in the ANSI code page, where a name of another
    // language comes out as "?": the wide command line has them all.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide && i < count; ++i)
        arguments.push_back(os::Utf8Name(std::filesystem::path(wide[i])));
    LocalFree(wide);
    return arguments;
}

void PrepareProcess() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool IsTerminal(std::FILE* stream) {
    const HANDLE handle = HandleOf(stream);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return false;
    // A console too old for escape sequences would print them: no bar there.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool WriteText(std::FILE* stream, const std::string& text) {
    const HANDLE handle = HandleOf(stream);
    if (IsConsole(handle)) {
        std::fflush(stream);
        const std::wstring wide = Wide(text);
        DWORD written = 0;
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
               written == wide.size();
    }
    SetLastError(ERROR_SUCCESS);
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (std::fflush(stream) == 0 && written)
        return true;
    const DWORD failure = GetLastError();
    if (stream == stdout && (failure == ERROR_NO_DATA || failure == ERROR_BROKEN_PIPE))
        RaiseInterrupt();
    return false;
}

} // namespace korvel::cli
