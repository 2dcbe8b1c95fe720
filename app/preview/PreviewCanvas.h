#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "preview/PreviewView.h"
#include "preview/SetFacts.h"

namespace korvel {

class PreviewReader;

// The drawing of one set: the image its reader draws off the window's thread,
// shown at the view asked for (moved and scaled until the new image arrives), and
// a scale bar. The mouse wheel zooms about the pointer, a drag pans, F or Home
// fits the whole set again, + and - zoom, the arrow keys pan.
class PreviewCanvas final : public QWidget {
    Q_OBJECT

public:
    explicit PreviewCanvas(QWidget* parent = nullptr);
    ~PreviewCanvas() override;

    // Starts reading the set of the core's base name `baseName` (nothing: no set).
    void open(const std::string& baseName);
    const std::string& baseName() const { return baseName_; }

    void fit();
    // Zooms by `factor` about `around` (the canvas's coordinates).
    void zoom(double factor, QPointF around);
    void pan(QPointF by); // the canvas's coordinates

    const PreviewView& view() const { return view_; }
    // Every record has been read and its drawing is shown.
    bool isDrawn() const { return drawn_; }
    bool hasFailed() const { return !failure_.isEmpty(); }
    // The image last received, and the view it was drawn at.
    const QImage& image() const { return image_; }
    const PreviewView& imageView() const { return imageView_; }
    // The image shown is drawn whole at the current view: nothing more will come.
    bool isSharp() const { return imageComplete_ && imageView_ == view_; }
    // The longest paint of the canvas so far.
    std::chrono::nanoseconds longestPaint() const { return longestPaint_; }
    // Readers that still hold memory: the current one and those of sets shown
    // before that have not ended yet.
    std::size_t readersAlive() const { return (reader_ ? 1 : 0) + retired_.size(); }
    // The scale bar's text ("500 m", "0.2°"), empty without a set.
    QString scaleText() const;

signals:
    void opened(const korvel::SetFacts& facts);
    void finished(const korvel::SetFacts& facts);
    void failed(const QStringList& lines);
    // A new image is shown.
    void imageShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSize deviceSize() const;
    void askView();
    // The length of the scale bar in the set's units, and its width in pixels.
    std::pair<double, double> scaleBar() const;

    std::string baseName_;
    std::unique_ptr<PreviewReader> reader_;
    // Readers of sets shown before, told to stop, until their threads have ended
    // (the last ones are joined when the canvas goes).
    std::vector<std::unique_ptr<PreviewReader>> retired_;
    // Which open() the signals in the queue belong to.
    std::uint64_t generation_ = 0;
    SetFacts facts_;
    bool haveFacts_ = false;
    bool fitted_ = true; // follows the canvas's size until zoomed or panned
    bool drawn_ = false;
    QStringList failure_;
    PreviewView view_;
    QImage image_;
    PreviewView imageView_;
    bool imageComplete_ = false;
    bool dragging_ = false;
    QPointF dragFrom_;
    std::chrono::nanoseconds longestPaint_{0};
};

} // namespace korvel
