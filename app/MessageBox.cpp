/*
 * Asks or tells the user something in an application-modal box, or takes an answer queued
 * beforehand in place of showing one.
 */
#include "MessageBox.h"

#include <QScreen>
#include <QShowEvent>

#include "Application.h"

namespace korvel {

namespace {

// Qt centres a dialog over its parent; these boxes sit in the middle of the screen.
class ScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event); // settles the box's size
        // Without a screen the box stays where Qt put it.
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
    }
};

} // namespace

std::optional<QMessageBox::StandardButton> MessageBox::nextAnswer_;
std::optional<MessageBox::Shown> MessageBox::lastShown_;

QMessageBox::StandardButton MessageBox::show(QWidget* parent, QMessageBox::Icon icon,
                                             const QString& text,
                                             QMessageBox::StandardButtons buttons) {
    const QString caption = ApplicationTitle();
    // Recorded before a queued answer is looked for, so lastShown() also tells of a box that never
    // opened.
    lastShown_ = Shown{icon, caption, text, buttons};
    if (nextAnswer_) {
        // Copied before the reset that empties it: one queued answer serves one call, and the next
        // call opens a real box again.
        const QMessageBox::StandardButton answer = *nextAnswer_;
        nextAnswer_.reset();
        return answer;
    }
    ScreenCentredBox box(icon, caption, text, buttons, parent);
    box.setWindowModality(Qt::ApplicationModal);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) { nextAnswer_ = answer; }

const std::optional<MessageBox::Shown>& MessageBox::lastShown() { return lastShown_; }

void MessageBox::reset() {
    nextAnswer_.reset();
    lastShown_.reset();
}

} // namespace korvel
