#pragma once

#include <functional>

class QWidget;

namespace korvel {

// Keys as a user of Windows' forms expects them in `window`: Enter (Return or the
// keypad's Enter) on a focused push button clicks it, as Space does; Qt leaves
// Enter to a dialog's default button, which these windows do not have.
void ClickButtonsOnEnter(QWidget* window);

// Esc closes `box` unless `busy` says it is at work (it then keeps its window, as
// its close box does not stop the work at once).
void CloseOnEscape(QWidget* box, std::function<bool()> busy);

} // namespace korvel
