#include "shell/Application.h"

#include "dialogs/AboutBox.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QScreen>
#include <QStringList>
#include <QTranslator>
#include <QWidget>

namespace korvel {

namespace {

const QString kTitle = QStringLiteral("コルヴェルタイプ変換");

// What a window manager's frame takes around a window: its borders and title bar.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

} // namespace

QString ApplicationTitle() {
    // Kept as the application name, not the display name: Qt appends a display
    // name to every window title, and the main window's caption must stand alone.
    return QCoreApplication::applicationName();
}

void InitApplication(QApplication& app) {
    app.setApplicationName(kTitle);
    app.setWindowIcon(ApplicationIcon());
    // Ties the window to its desktop entry (korvel.desktop) on Wayland.
    QGuiApplication::setDesktopFileName(QStringLiteral("korvel"));
    InstallFontSubstitutes();
    // Message boxes and dialogs are windows of their own and take the application's
    // font, not the main window's; with this every box is drawn like the window.
    app.setFont(UiFont());
    InstallQtTranslation(app);
    InstallScreenReaderInterfaces();
}

QFont UiFont() {
    QFont font(QString::fromUtf16(kUiFontFamily));
    font.setPixelSize(kUiFontPixelSize);
    return font;
}

void ResizeWithinScreen(QWidget& window, QSize wanted) {
    if (const QScreen* screen = window.screen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() - QSize(kFrameWidth, kFrameHeight));
    window.resize(wanted);
}

bool InstallQtTranslation(QApplication& app) {
    static const QString kName = QStringLiteral("korvel-qtbase-ja");
    if (app.findChild<QTranslator*>(kName, Qt::FindDirectChildrenOnly))
        return true;
    auto* translator = new QTranslator(&app);
    translator->setObjectName(kName);
    // The Windows build carries the texts inside the program (:/translations), as
    // nothing installs them there; elsewhere they come from Qt's translations folder.
    if (!translator->load(QStringLiteral("qtbase_ja"), QStringLiteral(":/translations")) &&
        !translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void InstallFontSubstitutes() { QFont::insertSubstitutions(QString::fromUtf16(kUiFontFamily), UiFontSubstitutes()); }

} // namespace korvel
