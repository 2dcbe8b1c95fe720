#pragma once

#include <QString>

class QApplication;

namespace korvel {

// The tool's name on the task bar and the caption of every message box.
QString ApplicationTitle();

// Start-up settings of the application object: its title and the stand-ins for
// the Windows UI font, which Linux desktops do not have.
void InitApplication(QApplication& app);

// Makes the window font's family resolve to an installed Japanese proportional
// Gothic. Safe to call more than once.
void InstallFontSubstitutes();

// The family every control is drawn in, and its character height in pixels.
inline constexpr const char16_t* kUiFontFamily = u"ＭＳ Ｐゴシック";
inline constexpr int kUiFontPixelSize = 12;

} // namespace korvel
