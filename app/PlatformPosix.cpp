/*
 * Converts file names with Qt's encodeName and decodeName, names the Japanese fonts to fall back
 * on, and prints text.
 */
#include "Platform.h"

#include <QFile>

namespace korvel {

std::string ToFileName(const QString& text) { return QFile::encodeName(text).toStdString(); }

QString FromFileName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

QByteArray EncodedFileName(const QString& text) { return QFile::encodeName(text); }

QString DecodedFileName(const QByteArray& name) { return QFile::decodeName(name); }

QStringList UiFontSubstitutes() {
    // IPAPGothic comes with fonts-ipafont-gothic; Noto Sans CJK JP with fonts-noto-cjk.
    return {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"), QStringLiteral("Noto Sans CJK JP")};
}

// The bytes are UTF-8 whatever the locale, and no line end is added.
void PrintText(std::FILE* stream, const QString& text) { std::fputs(text.toUtf8().constData(), stream); }

} // namespace korvel
