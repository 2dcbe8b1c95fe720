#include "platform/Platform.h"

#include <QDir>

#include "platform/WindowsApi.h"

namespace korvel {

// The manifest makes UTF-8 the process's code page too, so QFile::encodeName gives
// the same bytes; these do not depend on it.
std::string ToFileName(const QString& text) { return QDir::toNativeSeparators(text).toUtf8().toStdString(); }

QString FromFileName(const std::string& name) { return QString::fromStdString(name); }

QByteArray EncodedFileName(const QString& text) { return text.toUtf8(); }

QString DecodedFileName(const QByteArray& name) { return QString::fromUtf8(name); }

void InstallScreenReaderInterfaces() {}

QString UnfaithfulNameText(const QString& name) {
    return QStringLiteral("「%1」の名前には、このシステムの文字コードで表せない文字が含まれているため、"
                          "扱えません。ファイル名を付け直してください。")
        .arg(name);
}

QStringList UiFontSubstitutes() {
    // MS PGothic itself where Windows has it under its English name (Japanese
    // supplemental fonts), else the Japanese UI fonts of current Windows; IPAPGothic
    // where a Wine prefix has been given it.
    return {QStringLiteral("MS PGothic"), QStringLiteral("Yu Gothic UI"), QStringLiteral("Meiryo UI"),
            QStringLiteral("Meiryo"), QStringLiteral("IPAPGothic")};
}

bool NativeFileDialogs() { return true; }

// korvel.exe is a GUI-subsystem program: started from a console it gets none, so
// --version and --help write to the console it was started from, as UTF-16 text;
// output redirected to a file or a pipe gets UTF-8.
void PrintText(std::FILE* stream, const QString& text) {
    const DWORD which = stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
            return;
        handle = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        DWORD written = 0;
        WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(text.utf16()), DWORD(text.size()), &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    DWORD written = 0;
    WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
}

void OnTerminationSignals(QObject*, std::function<void()>) {}

} // namespace korvel
