#include "Application.h"

#include <QApplication>
#include <QFont>

namespace korvel {

namespace {

const QString kTitle = QStringLiteral("コルヴェルタイプ変換");

} // namespace

QString ApplicationTitle() {
    // Kept as the application name, not the display name: Qt appends a display
    // name to every window title, and the main window's caption must stand alone.
    return QCoreApplication::applicationName();
}

void InitApplication(QApplication& app) {
    app.setApplicationName(kTitle);
    InstallFontSubstitutes();
}

void InstallFontSubstitutes() {
    // IPAPGothic comes with fonts-ipafont-gothic; Noto Sans CJK JP with fonts-noto-cjk.
    QFont::insertSubstitutions(QString::fromUtf16(kUiFontFamily),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"),
                                QStringLiteral("Noto Sans CJK JP")});
}

} // namespace korvel
