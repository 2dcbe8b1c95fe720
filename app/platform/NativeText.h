#pragma once

#include <QDir>
#include <QString>

#include <string>

#include "platform/Platform.h"

namespace korvel {

// A file name as the system writes it, for the name boxes, the run log and the
// message boxes: with "\" on Windows, where names typed or picked with "/" work too.
inline QString NativeFileName(const QString& name) { return QDir::toNativeSeparators(name); }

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
