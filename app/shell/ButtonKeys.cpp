/*
 * Gives windows their handling of Enter and Esc through an event filter. Both functions at the end
 * install the same filter and differ only in whether Esc closes the window and what can hold that
 * back.
 */
#include "shell/ButtonKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include <utility>

namespace korvel {

namespace {

bool IsEnter(const QKeyEvent& key) {
    // The number pad's Enter carries KeypadModifier and must count as plain; Ctrl+Enter does not.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// A key that the focused control left alone travels up to its window, where this
// sees it (after the control, so a box that takes Enter or Esc itself keeps it).
class WindowKeys final : public QObject {
public:
    // The window is the parent and deletes the filter, so callers keep no pointer.
    WindowKeys(QWidget* window, std::function<bool()> busy, bool escapeCloses)
        : QObject(window), window_(window), busy_(std::move(busy)), escapeCloses_(escapeCloses) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::KeyPress)
            return false;
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (IsEnter(key)) {
            // The focus is the application's, so the button may belong to another window.
            auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
            if (!button || button->window() != window_ || !button->isEnabled() || !button->isVisible())
                return false;
            button->click();
            return true;
        }
        if (escapeCloses_ && key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier) {
            if (!busy_())
                window_->close();
            // Swallowed while busy too, or a dialog's own Esc handling would close it.
            return true;
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<bool()> busy_;
    bool escapeCloses_;
};

} // namespace

void ClickButtonsOnEnter(QWidget* window) {
    new WindowKeys(
        window, [] { return false; }, false);
}

void CloseOnEscape(QWidget* box, std::function<bool()> busy) { new WindowKeys(box, std::move(busy), true); }

} // namespace korvel
