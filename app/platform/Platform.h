#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <string>

class QObject;

namespace korvel {

// What the window does differently on Linux and on Windows, and nothing else:
// PlatformPosix.cpp and PlatformWindows.cpp.

// File names as the core takes them: the system's 8-bit file names, unchanged, on
// Linux; UTF-8 on Windows, which the core turns into the system's UTF-16 names,
// with Windows' "\" (so that the names the core writes into the run log and its
// errors read as Windows writes them).
std::string ToFileName(const QString& text);
QString FromFileName(const std::string& name);
// The same bytes as a QByteArray, and back.
QByteArray EncodedFileName(const QString& text);
QString DecodedFileName(const QByteArray& name);

// Why a name that IsFaithfulFileName refuses cannot be used, for its message box:
// on Linux its bytes are no UTF-8 (Shift-JIS from an old Windows disk), with the
// convmv line that renames such files; on Windows it holds a lone surrogate.
QString UnfaithfulNameText(const QString& name);

// What screen readers hear beyond Qt's own: on Linux (AccessiblePosix.cpp) each
// drop-down list by its accessible name where one is given, its current text as its
// value (Qt names such a list by its text, leaving the name to a label the type
// lists do not have), and each window built on a plain QWidget as a window (Qt
// makes it a filler). Nothing on Windows, whose bridge does both already. Before
// the first window is made; once is enough.
void InstallScreenReaderInterfaces();

// The families that stand in for the window font where it is not installed, in
// order of preference: on Linux the Japanese proportional Gothics of Debian, on
// Windows MS PGothic's English name and the Japanese UI fonts of current Windows.
QStringList UiFontSubstitutes();

// Whether the open and save dialogs are the system's own: Windows' (Explorer's
// places, recent folders, search) on Windows; on Linux Qt's, which take Qt's
// Japanese texts and the window's font, where a desktop's dialog would show its own
// filter texts and may match "*.SHP" only in upper case.
bool NativeFileDialogs();

// Writes --version and --help text to the standard stream `stream`.
void PrintText(std::FILE* stream, const QString& text);

// Calls `stop` on the GUI thread, from `context`'s event loop, when the system
// tells the program to end: SIGTERM, SIGHUP (the terminal went away) or SIGINT
// (Ctrl-C) on Linux, instead of the signal ending the process at once. Nothing on
// Windows, where a window program gets none of them (the session's end reaches
// the window as a message of its own).
void OnTerminationSignals(QObject* context, std::function<void()> stop);

} // namespace korvel
