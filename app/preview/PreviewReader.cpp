#include "preview/PreviewReader.h"

#include <chrono>

#include "preview/ShapeRaster.h"
#include "preview/ShapeSketch.h"

namespace korvel {

namespace {

using Clock = std::chrono::steady_clock;
// How often a growing image is sent to the window.
constexpr auto kPostInterval = std::chrono::milliseconds(100);

} // namespace

// The first reading: facts, then the sparse and the full pass, drawn as they come.
class PreviewReader::FirstRead final : public PreviewSink {
public:
    explicit FirstRead(PreviewReader& reader) : reader_(reader) {}

    void opened(const SetFacts& facts) override {
        reader_.sketch_ = std::make_unique<ShapeSketch>(facts.lower[0], facts.lower[1], facts.upper[0], facts.upper[1]);
        // The whole set in sight; the window fits its view the same way.
        reader_.startImage(PreviewView::Fit(facts, reader_.view_.size), reader_.dpr_);
        emit reader_.opened(facts);
        lastPost_ = Clock::now();
    }

    bool record(int, const SHPObject& record, bool sample) override {
        if (reader_.viewAsked_.load(std::memory_order_relaxed)) {
            if (const auto asked = reader_.takeView()) {
                reader_.startImage(asked->first, asked->second);
                reader_.raster_->draw(*reader_.sketch_);
                viewChanged_ = true;
            }
        }
        if (!sample)
            reader_.sketch_->add(record);
        reader_.raster_->draw(record);
        if ((++count_ & 255) == 0 && Clock::now() - lastPost_ >= kPostInterval) {
            reader_.post(false);
            lastPost_ = Clock::now();
        }
        return !reader_.stop_.load(std::memory_order_relaxed);
    }

    bool viewChanged_ = false;

private:
    PreviewReader& reader_;
    Clock::time_point lastPost_;
    unsigned count_ = 0;
};

// A view finer than the bounded copy: the records in sight, from the file again.
class PreviewReader::DetailRead final : public PreviewSink {
public:
    explicit DetailRead(PreviewReader& reader) : reader_(reader), sight_(reader.view_.dataRect()) {}

    bool record(int, const SHPObject& record, bool) override {
        if (reader_.viewAsked_.load(std::memory_order_relaxed) || reader_.stop_.load(std::memory_order_relaxed))
            return false;
        if (record.nSHPType != SHPT_NULL && record.nVertices > 0 && record.dfXMax >= sight_.left() &&
            record.dfXMin <= sight_.right() && record.dfYMax >= sight_.top() && record.dfYMin <= sight_.bottom())
            reader_.raster_->draw(record);
        // The coarse image stays in sight until this one has something to show:
        // a long pass is shown as it goes after a while.
        if ((++count_ & 255) == 0 && Clock::now() - lastPost_ >= kPostInterval &&
            Clock::now() - start_ >= kDetailPatience) {
            reader_.post(false);
            lastPost_ = Clock::now();
        }
        return true;
    }

private:
    static constexpr auto kDetailPatience = std::chrono::seconds(1);
    PreviewReader& reader_;
    QRectF sight_; // top() is the least Y
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastPost_ = Clock::now();
    unsigned count_ = 0;
};

PreviewReader::PreviewReader(std::string baseName, QSize size, double dpr, QObject* parent)
    : QObject(parent), baseName_(std::move(baseName)), askedDpr_(dpr), dpr_(dpr) {
    view_.size = size;
    askedView_ = view_;
}

void PreviewReader::start() {
    thread_ = std::thread([this] { run(); });
}

PreviewReader::~PreviewReader() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void PreviewReader::setView(const PreviewView& view, double dpr) {
    {
        std::lock_guard lock(mutex_);
        askedView_ = view;
        askedDpr_ = dpr;
        viewAsked_ = true;
    }
    wake_.notify_all();
}

std::optional<std::pair<PreviewView, double>> PreviewReader::takeView() {
    std::lock_guard lock(mutex_);
    viewAsked_ = false;
    if (askedView_ == view_ && askedDpr_ == dpr_ && (reading_ || complete_))
        return std::nullopt;
    return std::pair{askedView_, askedDpr_};
}

void PreviewReader::startImage(const PreviewView& view, double dpr) {
    raster_.reset();
    view_ = view;
    dpr_ = dpr;
    complete_ = false;
    image_ = ShapeRaster::Blank(view, dpr);
    raster_ = std::make_unique<ShapeRaster>(image_, view_);
}

void PreviewReader::post(bool complete) {
    raster_->pause();
    complete_ = complete;
    emit drawn(image_.copy(), view_, complete);
    raster_->resume();
}

bool PreviewReader::drawView() {
    // The copy at once (coarse where the view is finer than it), then the file.
    if (!raster_->draw(*sketch_, &viewAsked_))
        return false;
    const bool fine = sketch_->cellSize() * view_.scale > 2;
    post(!fine);
    if (!fine)
        return true;
    // Drawn anew: the coarse copy's cells would show around the finer shapes.
    startImage(view_, dpr_);
    PreviewReadOptions options;
    options.samples = 0;
    options.stop = &stop_;
    DetailRead detail(*this);
    const PreviewReadResult read = ReadForPreview(baseName_, detail, options);
    if (!read.opened || read.stopped)
        return false;
    post(true);
    return true;
}

void PreviewReader::run() {
    startImage(view_, dpr_);
    FirstRead first(*this);
    PreviewReadOptions options;
    options.stop = &stop_;
    const PreviewReadResult read = ReadForPreview(baseName_, first, options);
    if (!read.opened) {
        QStringList lines;
        for (const std::string& line : read.failure)
            lines << QString::fromStdString(line);
        emit failed(lines);
        return;
    }
    if (stop_)
        return;
    if (first.viewChanged_ && sketch_->cellSize() * view_.scale > 2) {
        // Zoomed in while reading: what is in sight, at full precision.
        startImage(view_, dpr_);
        drawView();
    } else {
        post(true);
    }
    reading_ = false;
    emit finished(read.facts);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || viewAsked_; });
            if (stop_)
                return;
        }
        if (const auto asked = takeView()) {
            startImage(asked->first, asked->second);
            drawView();
        }
    }
}

} // namespace korvel
