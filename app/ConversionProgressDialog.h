#pragma once

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <memory>

#include "ConversionProgress.h"

class QProgressDialog;
class QWidget;

namespace korvel {

// The window's side of a conversion's progress reports. Every report lets the
// window handle its events, so that it stays painted; once the conversion has run
// for showDelay() a window-modal dialog shows the records done of the count, with
// a bar and a button that stops the conversion.
class ConversionProgressDialog final : public ConversionProgress {
public:
    explicit ConversionProgressDialog(QWidget* window);
    ~ConversionProgressDialog() override;

    bool advance(int done, int total) override;

    // Stops the conversion at its next report.
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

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

    // A report that repeats the last count is passed over within this time.
    static constexpr int kRepeatIntervalMs = kProgressIntervalMs / 2;

    QWidget* window_;
    QElapsedTimer running_;
    QElapsedTimer sinceEvents_; // since the window last handled its events
    int lastDone_ = -1;
    int lastTotal_ = -1;
    std::unique_ptr<QProgressDialog> dialog_;
    bool cancelled_ = false;
};

} // namespace korvel
