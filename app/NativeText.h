#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <string>

namespace korvel {

// A file name as the system writes it, for the name boxes, the run log and the
// message boxes: with "\" on Windows, where names typed or picked with "/" work too.
inline QString NativeFileName(const QString& name) { return QDir::toNativeSeparators(name); }

#ifdef _WIN32
// Windows' own open and save dialogs (Explorer's places, recent folders, search).
inline constexpr bool kNativeFileDialogs = true;

// File names go to the core in UTF-8, which it turns into the system's UTF-16 names
// (os::NativePath), with Windows' separator, so that the names the core writes into
// the run log and its errors read as Windows writes them. The manifest makes UTF-8
// the process's code page too, so QFile::encodeName gives the same bytes; these do
// not depend on it.
inline std::string ToFileName(const QString& text) { return NativeFileName(text).toUtf8().toStdString(); }

inline QString FromFileName(const std::string& name) { return QString::fromStdString(name); }

inline QByteArray EncodedFileName(const QString& text) { return text.toUtf8(); }
inline QString DecodedFileName(const QByteArray& name) { return QString::fromUtf8(name); }
#else
// Qt's own dialogs: they take Qt's Japanese texts and the window's font, where a
// desktop's dialog would show its own filter texts and may match "*.SHP" only in
// upper case. Qt's matches patterns without case.
inline constexpr bool kNativeFileDialogs = false;

// File names go to the core as the system's 8-bit file names, unchanged.
inline std::string ToFileName(const QString& text) { return QFile::encodeName(text).toStdString(); }

inline QString FromFileName(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

inline QByteArray EncodedFileName(const QString& text) { return QFile::encodeName(text); }
inline QString DecodedFileName(const QByteArray& name) { return QFile::decodeName(name); }
#endif

// Whether a name names one file exactly: its 8-bit file name reads back as the same
// text, and it holds no U+FFFD, which a program puts for bytes it could not read as
// text in the system's encoding. Such a name would name another file, or none. (On
// Windows a name with a lone UTF-16 surrogate is such a name.)
inline bool IsFaithfulFileName(const QString& text) {
    return !text.contains(QChar::ReplacementCharacter) && DecodedFileName(EncodedFileName(text)) == text;
}

// Type names and run-log lines are UTF-8 on the core's side.
inline std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

inline QString FromUtf8(const std::string& text) { return QString::fromUtf8(text); }

} // namespace korvel
