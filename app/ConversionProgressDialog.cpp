#include "ConversionProgressDialog.h"

#include <QCoreApplication>
#include <QLocale>
#include <QProgressDialog>
#include <QWidget>

#include "Application.h"

namespace korvel {

namespace {

std::chrono::milliseconds g_showDelay = ConversionProgressDialog::kDefaultShowDelay;

} // namespace

ConversionProgressDialog::ConversionProgressDialog(QWidget* window) : window_(window) {
    running_.start();
}

ConversionProgressDialog::~ConversionProgressDialog() = default;

std::chrono::milliseconds ConversionProgressDialog::showDelay() { return g_showDelay; }

void ConversionProgressDialog::setShowDelay(std::chrono::milliseconds delay) { g_showDelay = delay; }

QString ConversionProgressDialog::LabelText(int done, int total) {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    return QStringLiteral("変換中… %1 / %2 件").arg(japanese.toString(done), japanese.toString(total));
}

void ConversionProgressDialog::showDialog() {
    dialog_ = std::make_unique<QProgressDialog>(window_);
    dialog_->setWindowTitle(ApplicationTitle());
    dialog_->setWindowModality(Qt::WindowModal);
    // A dialog is a window of its own and takes the application's font, not the form's.
    dialog_->setFont(window_->font());
    dialog_->setCancelButtonText(QStringLiteral("中止"));
    // The dialog stays up through the attribute copy, which reports the full count
    // again, and goes only when the conversion is over.
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->setMinimumDuration(0);
    dialog_->setMinimumWidth(300);
    // The cancel button, Escape and the dialog's close box all stop the conversion.
    QObject::connect(dialog_.get(), &QProgressDialog::canceled, [this] { cancelled_ = true; });
    QObject::connect(dialog_.get(), &QDialog::rejected, [this] { cancelled_ = true; });
    dialog_->show();
}

bool ConversionProgressDialog::advance(int done, int total) {
    // The attribute copy repeats the full count for every megabyte it copies, far
    // more often than the screen needs; such a repeat waits for a quiet spell.
    const bool repeat = done == lastDone_ && total == lastTotal_;
    if (cancelled_ || (repeat && sinceEvents_.isValid() && sinceEvents_.elapsed() < kRepeatIntervalMs))
        return !cancelled_;
    lastDone_ = done;
    lastTotal_ = total;
    if (!dialog_ && running_.elapsed() >= g_showDelay.count())
        showDialog();
    if (dialog_) {
        dialog_->setLabelText(LabelText(done, total));
        dialog_->setMaximum(total);
        dialog_->setValue(done);
    }
    QCoreApplication::processEvents();
    sinceEvents_.start();
    return !cancelled_;
}

} // namespace korvel
