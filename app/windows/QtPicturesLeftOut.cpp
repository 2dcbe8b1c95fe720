// Pictures of Qt Widgets that the window never shows on Windows, left out of
// korvel.exe (built only where Qt is linked statically, cmake/QtWindows.cmake).
//
// A static Qt Widgets registers three sets of pictures when the application
// starts: the common style's own (file-dialog, dock, title-bar, dialog-button and
// the Fusion style's group-box pictures, about 370 KB), the macOS style's dock
// pictures (16 KB) and the Fusion style's dock and title-bar pictures (7 KB). On
// Windows the window's styles take their pictures from Windows itself (message-box
// icons, file icons) and draw their indicators, the file dialogs are Windows' own,
// and there is neither a dock, nor a sub-window with a title bar of Qt's, nor a
// macOS style, so the window never asks for one of them. Defining their
// registration functions here, as doing nothing, keeps the pictures out: the
// linker then takes nothing from the Qt library members that hold them.

int qInitResources_qstyle() { return 1; }
int qCleanupResources_qstyle() { return 1; }
int qInitResources_qstyle1() { return 1; }
int qCleanupResources_qstyle1() { return 1; }
int qInitResources_qstyle_fusion() { return 1; }
int qCleanupResources_qstyle_fusion() { return 1; }
