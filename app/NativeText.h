#pragma once

#include <QFile>
#include <QString>

#include <string>

namespace korvel {

// File names go to the core as the system's 8-bit file names, unchanged.
inline std::string ToFileName(const QString& text) { return QFile::encodeName(text).toStdString(); }

inline QString FromFileName(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

// Whether a name names one file exactly: its 8-bit file name reads back as the same
// text, and it holds no U+FFFD, which a program puts for bytes it could not read as
// text in the system's encoding. Such a name would name another file, or none.
inline bool IsFaithfulFileName(const QString& text) {
    return !text.contains(QChar::ReplacementCharacter) && QFile::decodeName(QFile::encodeName(text)) == text;
}

// Type names and run-log lines are UTF-8 on the core's side.
inline std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

inline QString FromUtf8(const std::string& text) { return QString::fromUtf8(text); }

} // namespace korvel
