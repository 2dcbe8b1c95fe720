#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

namespace korvel {

// The tool's name on the task bar and the caption of every message box.
QString ApplicationTitle();

// Start-up settings of the application object: its title, the stand-ins for the
// Windows UI font, which Linux desktops do not have, that font for every window,
// and Qt's own texts in Japanese.
void InitApplication(QApplication& app);

// Loads Qt's Japanese translation (qt6-translations-l10n) whatever the process
// locale is: the window speaks Japanese, so its dialogs' buttons and prompts must
// too. False when the translation is not installed; Qt's texts then stay English.
bool InstallQtTranslation(QApplication& app);

// Makes the window font's family resolve to an installed Japanese proportional
// Gothic. Safe to call more than once.
void InstallFontSubstitutes();

// The family every control is drawn in, and its character height in pixels.
inline constexpr const char16_t* kUiFontFamily = u"ＭＳ Ｐゴシック";
inline constexpr int kUiFontPixelSize = 12;

// That font, as the window and every box draw their text.
QFont UiFont();

// Gives a window of its own (the batch box, the preview) the size it asks for, but
// no more than its screen's free area holds with the frame around it: at 150 % on
// a 1366 x 768 laptop a 1000 x 560 window would have its bottom row off the screen.
void ResizeWithinScreen(QWidget& window, QSize wanted);

} // namespace korvel
