#pragma once

#include <QImage>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "preview/BatchedRead.h"
#include "preview/PreviewRead.h"
#include "preview/PreviewView.h"
#include "preview/SetFacts.h"

namespace korvel {

class ShapeSketch;
class ShapeRaster;

// Reads one set for its preview and draws it off the window's thread, into an
// image at the view the window asks for: the records are read on one thread
// (BatchedRead), added to the bounded copy on a second and drawn on a third, this
// object's own; the window's thread only ever gets finished images (signals,
// queued to it). While the set is read the image grows
// (a sparse first pass, then every record); once it is read, a new view is drawn
// from the set's bounded copy (ShapeSketch) at once, and from the file again when
// it is finer than that copy.
class PreviewReader final : public QObject {
    Q_OBJECT

public:
    // The set is drawn whole (PreviewView::Fit) in an image of `size` device pixels
    // until another view is asked for.
    PreviewReader(std::string baseName, QSize size, double dpr, QObject* parent = nullptr);
    // Starts reading. Connect to the signals first: what is sent before is lost.
    void start();
    // Stops the thread and waits for it.
    ~PreviewReader() override;

    // Asks the thread to stop, without waiting for it.
    void stop();
    // The thread has ended (the object may then go without waiting).
    bool hasEnded() const { return ended_.load(); }

    // Draws the set at this view from now on (the last one asked for wins).
    void setView(const PreviewView& view, double dpr);

signals:
    // The set is open: its sidecars and header.
    void opened(const korvel::SetFacts& facts);
    // An image of the set at `view`; `complete` when nothing more will be drawn
    // into it (not a growing one, nor the coarse one shown before the file's).
    void drawn(const QImage& image, const korvel::PreviewView& view, bool complete);
    // Every record has been read and drawn (the image sent just before): the
    // facts now carry the record counts.
    void finished(const korvel::SetFacts& facts);
    // The set could not be read: the lines 参照 would write in the run log.
    void failed(const QStringList& lines);

private:
    void run();
    // The view asked for, unless the image holds it: it is being drawn into while
    // the set is read, else it was drawn whole.
    std::optional<std::pair<PreviewView, double>> takeView();
    void startImage(const PreviewView& view, double dpr);
    void post(bool complete);
    // Draws the view asked for; false when another was asked for meanwhile.
    bool drawView();
    // The records in sight from the file, at full precision; false as drawView.
    bool drawFromFile();

    const std::string baseName_;
    std::mutex mutex_;
    std::condition_variable wake_;
    PreviewView askedView_;
    double askedDpr_;
    std::atomic<bool> viewAsked_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};

    // The reading thread's own.
    PreviewView view_;
    double dpr_ = 1;
    bool reading_ = true;   // the first reading is under way
    bool complete_ = false; // image_ is drawn whole at view_
    QImage image_;
    std::unique_ptr<ShapeRaster> raster_;
    std::unique_ptr<ShapeSketch> sketch_;

    // While the set is first read, a thread of its own adds each batch of records
    // to the copy as this one draws it; this one touches the copy only once that
    // thread has caught up (SketchBuilder::drain).
    class SketchBuilder;

    std::thread thread_;
};

} // namespace korvel
