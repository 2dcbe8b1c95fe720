#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace korvel {

// The program's icon in every size installed in the icon theme.
QIcon ApplicationIcon();

// The バージョン情報 box: the program, its version and licence. F1 and the window's
// context menu open it.
inline constexpr const char16_t* kAboutCaption = u"バージョン情報";
QString AboutText();
void ShowAboutBox(QWidget* parent);

} // namespace korvel
