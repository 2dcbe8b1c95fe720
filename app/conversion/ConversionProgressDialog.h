#pragma once

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QProgressBar;
class QProgressDialog;
class QWidget;

namespace korvel {

// The window's side of a running conversion's progress, on the window's thread.
// Once the conversion has run for showDelay(), a report shows a
// dialog with the records done of the count, a bar and a button that stops the
// conversion.
class ConversionProgressDialog final {
public:
    // `cancel` is called when the user stops the conversion in the dialog.
    ConversionProgressDialog(QWidget* window, std::function<void()> cancel);
    ~ConversionProgressDialog();

    // A report from the conversion: records written so far of the count.
    void report(int done, int total);

    // The dialog, once shown; nothing before.
    QProgressDialog* dialog() const { return dialog_.get(); }

    // How long a conversion runs before its progress is shown.
    static std::chrono::milliseconds showDelay();
    static void setShowDelay(std::chrono::milliseconds delay);
    static constexpr std::chrono::milliseconds kDefaultShowDelay{500};

    // "変換中… 12,345 / 200,000 件"
    static QString LabelText(int done, int total);

private:
    void showDialog();

    QWidget* window_;
    std::function<void()> cancel_;
    QElapsedTimer running_;
    std::unique_ptr<QProgressDialog> dialog_;
    QProgressBar* bar_ = nullptr; // the dialog's own
};

} // namespace korvel
