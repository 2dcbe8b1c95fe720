#include "dialogs/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

#include "shell/Application.h"

namespace korvel {

namespace {

// Qt centres a dialog over its parent; these boxes sit in the middle of the screen.
class ScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event); // settles the box's size
        EvenOutLines();
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
    }

    bool event(QEvent* event) override {
        const bool handled = QMessageBox::event(event);
        // Qt sizes the box again on a layout request.
        if (event->type() == QEvent::LayoutRequest && isVisible())
            EvenOutLines();
        return handled;
    }

private:
    // Qt gives a message that wraps the box's full width, and its last line holds
    // what is left: in Japanese, which breaks between any two characters, often a
    // lone character and the full stop. The box is narrowed to the least width that
    // keeps the number of lines, which evens them out.
    void EvenOutLines() {
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label || !label->wordWrap())
            return;
        layout()->activate();
        const int width = label->contentsRect().width();
        const QFontMetrics metrics = label->fontMetrics();
        auto textHeight = [&](int w) {
            return metrics.boundingRect(QRect(0, 0, w, QWIDGETSIZE_MAX), Qt::TextWordWrap, label->text()).height();
        };
        const int lines = textHeight(width);
        int fits = width;
        for (int tooNarrow = 0; fits - tooNarrow > 1;) {
            const int w = (tooNarrow + fits) / 2;
            (textHeight(w) <= lines ? fits : tooNarrow) = w;
        }
        // Never narrower than Qt lets the caption and the buttons be.
        const int titleWidth =
            QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle()) + 50;
        const int boxWidth = std::max({this->width() - (width - fits), titleWidth, layout()->minimumSize().width()});
        if (boxWidth >= this->width())
            return;
        setFixedSize(boxWidth, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(boxWidth) : height());
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    }
};

} // namespace

std::optional<QMessageBox::StandardButton> MessageBox::nextAnswer_;
std::optional<MessageBox::Shown> MessageBox::lastShown_;

QMessageBox::StandardButton MessageBox::show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
    const QString caption = ApplicationTitle();
    lastShown_ = Shown{icon, caption, text, buttons, defaultButton};
    if (nextAnswer_) {
        const QMessageBox::StandardButton answer = *nextAnswer_;
        nextAnswer_.reset();
        return answer;
    }
    ScreenCentredBox box(icon, caption, text, buttons, parent);
    // A file name is shown as it is, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) { nextAnswer_ = answer; }

const std::optional<MessageBox::Shown>& MessageBox::lastShown() { return lastShown_; }

void MessageBox::reset() {
    nextAnswer_.reset();
    lastShown_.reset();
}

} // namespace korvel
