#pragma once

#include <QFile>
#include <QString>

#include <string>

namespace korvel {

#ifdef _WIN32
// File names go to the core in UTF-8, which it turns into the system's UTF-16 names
// (os::NativePath). The manifest makes UTF-8 the process's code page too, so
// QFile::encodeName gives the same bytes; these do not depend on it.
inline std::string ToFileName(const QString& text) { return text.toUtf8().toStdString(); }

inline QString FromFileName(const std::string& name) { return QString::fromStdString(name); }

inline QByteArray EncodedFileName(const QString& text) { return text.toUtf8(); }
inline QString DecodedFileName(const QByteArray& name) { return QString::fromUtf8(name); }
#else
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
