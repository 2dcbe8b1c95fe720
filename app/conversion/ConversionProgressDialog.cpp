#include "conversion/ConversionProgressDialog.h"

#include <QLocale>
#include <QProgressBar>
#include <QProgressDialog>
#include <QWidget>

#include <utility>

#include "shell/Application.h"

namespace korvel {

namespace {

std::chrono::milliseconds g_showDelay = ConversionProgressDialog::kDefaultShowDelay;

} // namespace

ConversionProgressDialog::ConversionProgressDialog(QWidget* window, std::function<void()> cancel)
    : window_(window), cancel_(std::move(cancel)) {
    running_.start();
}

ConversionProgressDialog::~ConversionProgressDialog() {
    // Going away with the conversion's end is no request to stop it.
    if (dialog_)
        QObject::disconnect(dialog_.get(), nullptr, nullptr, nullptr);
}

std::chrono::milliseconds ConversionProgressDialog::showDelay() { return g_showDelay; }

void ConversionProgressDialog::setShowDelay(std::chrono::milliseconds delay) { g_showDelay = delay; }

QString ConversionProgressDialog::LabelText(int done, int total) {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    return QStringLiteral("変換中… %1 / %2 件").arg(japanese.toString(done), japanese.toString(total));
}

void ConversionProgressDialog::showDialog() {
    dialog_ = std::make_unique<QProgressDialog>(window_);
    dialog_->setWindowTitle(ApplicationTitle());
    // Not modal: the window system drops the close request of a window under a
    // modal box, so the window's close box and Alt+F4 could not stop the
    // conversion. The window keeps its controls from input meanwhile itself.
    dialog_->setWindowModality(Qt::NonModal);
    // A dialog is a window of its own and takes the application's font, not the form's.
    dialog_->setFont(window_->font());
    dialog_->setCancelButtonText(QStringLiteral("中止"));
    // The dialog stays up through the attribute copy, which reports the full count
    // again, and goes only when the conversion is over.
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->setMinimumDuration(0);
    dialog_->setMinimumWidth(300);
    bar_ = new QProgressBar(dialog_.get());
    dialog_->setBar(bar_);
    // The cancel button, Escape and the dialog's close box all stop the conversion.
    QObject::connect(dialog_.get(), &QProgressDialog::canceled, [this] { cancel_(); });
    QObject::connect(dialog_.get(), &QDialog::rejected, [this] { cancel_(); });
    dialog_->show();
}

void ConversionProgressDialog::report(int done, int total) {
    if (!dialog_ && running_.elapsed() >= g_showDelay.count())
        showDialog();
    if (dialog_) {
        dialog_->setLabelText(LabelText(done, total));
        // Not QProgressDialog::setValue: in a modal dialog that handles the
        // application's events inside the call, and so could end the conversion
        // (and this object) under it.
        bar_->setMaximum(total);
        bar_->setValue(done);
    }
}

} // namespace korvel
