#include <QApplication>
#include <QStringList>

#include <cstdio>

#include "Application.h"
#include "CommandLine.h"
#include "KorvelU.h"
#include "LargePages.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// korvel.exe is a GUI-subsystem program: started from a console it gets none, so
// --version and --help write to the console it was started from, as UTF-16 text;
// output redirected to a file or a pipe gets UTF-8.
void Print(std::FILE* stream, const QString& text) {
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
#else
void Print(std::FILE* stream, const QString& text) { std::fputs(text.toUtf8().constData(), stream); }
#endif

} // namespace

int main(int argc, char* argv[]) {
    using korvel::CommandLine;
    // --version and --help answer before Qt starts, so also where there is no display.
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    const CommandLine early = korvel::ParseCommandLine(raw);
    if (early.mode == CommandLine::Mode::Version || early.mode == CommandLine::Mode::Help) {
        Print(stdout, early.mode == CommandLine::Mode::Version ? korvel::VersionText()
                                                               : QString::fromUtf8(korvel::kCommandLineHelp));
        return 0;
    }

    korvel::RestartWithLargePages(argv);
    QApplication app(argc, argv);
    korvel::InitApplication(app);
    // Read again without Qt's own options (-platform, -style ...), which QApplication took.
    const CommandLine line = korvel::ParseCommandLine(app.arguments().mid(1));
    if (line.mode == CommandLine::Mode::Error) {
        Print(stderr, QStringLiteral("korvel: ") + line.error + u'\n' + QString::fromUtf8(korvel::kCommandLineHelp));
        return korvel::kExitUsage;
    }

    TKorvelF form;
    KorvelF = &form;
    form.show();
    if (line.mode == CommandLine::Mode::Open)
        form.OpenFromCommandLine(line.file);
    else if (line.mode == CommandLine::Mode::Batch)
        form.OpenBatch(line.files);
    const int status = app.exec();
    KorvelF = nullptr;
    return status;
}
