#pragma once

#include <QMessageBox>
#include <QString>

#include <optional>

class QWidget;

namespace korvel {

// Every message box of the tool: modal, centred on the screen, captioned with the
// application title. Tests may answer the next box instead of a person.
class MessageBox {
public:
    struct Shown {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString caption;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };

    // Shows the box and returns the button that closed it. `defaultButton`: the one
    // that Enter presses (NoButton: Qt's choice).
    static QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // The next box is recorded but not shown, and answered with `answer`.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    // The last box asked for, shown or answered; nothing after reset().
    static const std::optional<Shown>& lastShown();
    static void reset();

private:
    static std::optional<QMessageBox::StandardButton> nextAnswer_;
    static std::optional<Shown> lastShown_;
};

} // namespace korvel
