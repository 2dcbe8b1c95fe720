#include "preview/PreviewReader.h"

#include <chrono>

#include "preview/BatchedRead.h"
#include "preview/ShapeRaster.h"
#include "preview/ShapeSketch.h"

namespace korvel {

namespace {

using Clock = std::chrono::steady_clock;
// How often a growing image is sent to the window.
constexpr auto kPostInterval = std::chrono::milliseconds(100);
// A view drawn from the file again shows nothing of it before this.
constexpr auto kDetailPatience = std::chrono::seconds(1);

} // namespace

class PreviewReader::SketchBuilder {
public:
    SketchBuilder(PreviewReader& reader, BatchedRead& read) : reader_(reader), read_(read) {
        thread_ = std::thread([this] { run(); });
    }
    ~SketchBuilder() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
        thread_.join();
        for (auto& batch : queue_)
            read_.giveBack(std::move(batch));
    }
    // Takes a batch of the full pass; waits while a few are queued.
    void add(std::unique_ptr<RecordBatch> batch) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queue_.size() < kQueued; });
        queue_.push_back(std::move(batch));
        changed_.notify_all();
    }
    // Waits until every batch taken is in the copy.
    void drain() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

private:
    static constexpr std::size_t kQueued = 3;
    void run() {
        for (;;) {
            std::unique_ptr<RecordBatch> batch;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return ended_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                batch = std::move(queue_.front());
                queue_.pop_front();
                busy_ = true;
                changed_.notify_all();
            }
            for (std::size_t n = 0; n < batch->size(); ++n)
                reader_.sketch_->add(batch->object(n));
            read_.giveBack(std::move(batch));
            std::lock_guard lock(mutex_);
            busy_ = false;
            changed_.notify_all();
        }
    }

    PreviewReader& reader_;
    BatchedRead& read_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<RecordBatch>> queue_;
    bool busy_ = false;
    bool ended_ = false;
    std::thread thread_;
};

PreviewReader::PreviewReader(std::string baseName, QSize size, double dpr, QObject* parent)
    : QObject(parent), baseName_(std::move(baseName)), askedDpr_(dpr), dpr_(dpr) {
    view_.size = size;
    askedView_ = view_;
}

void PreviewReader::start() {
    thread_ = std::thread([this] {
        run();
        ended_ = true;
    });
}

PreviewReader::~PreviewReader() {
    stop();
    if (thread_.joinable())
        thread_.join();
}

void PreviewReader::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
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
    if (!raster_->draw(*sketch_, {&viewAsked_, &stop_}))
        return false;
    const bool fine = sketch_->cellSize() * view_.scale > 2;
    post(!fine);
    if (!fine)
        return true;
    // Drawn anew: the coarse copy's cells would show around the finer shapes.
    startImage(view_, dpr_);
    return drawFromFile();
}

bool PreviewReader::drawFromFile() {
    PreviewReadOptions options;
    options.samples = 0;
    options.stop = &stop_;
    const QRectF sight = view_.dataRect(); // top() is the least Y
    const auto start = Clock::now();
    auto lastPost = start;
    BatchedRead read(baseName_, options);
    for (;;) {
        BatchedRead::Item item = read.next();
        if (item.kind == BatchedRead::Item::Kind::End) {
            if (!item.result.opened || item.result.stopped)
                return false;
            post(true);
            return true;
        }
        if (item.kind != BatchedRead::Item::Kind::Records)
            continue;
        // Another view asked for: this one is given up (the reading with it).
        if (viewAsked_.load(std::memory_order_relaxed) || stop_.load(std::memory_order_relaxed))
            return false;
        const RecordBatch& batch = *item.batch;
        for (std::size_t n = 0; n < batch.size(); ++n) {
            const RecordBatch::Entry& e = batch.entry(n);
            if (e.vertexCount > 0 && e.box[2] >= sight.left() && e.box[0] <= sight.right() && e.box[3] >= sight.top() &&
                e.box[1] <= sight.bottom()) {
                const SHPObject record = batch.object(n);
                raster_->draw(record);
            }
        }
        read.giveBack(std::move(item.batch));
        // The coarse image stays in sight until this one has something to show:
        // a long pass is shown as it goes after a while.
        const auto now = Clock::now();
        if (now - start >= kDetailPatience && now - lastPost >= kPostInterval) {
            post(false);
            lastPost = now;
        }
    }
}

void PreviewReader::run() {
    startImage(view_, dpr_);
    PreviewReadOptions options;
    options.stop = &stop_;
    bool viewChanged = false;
    PreviewReadResult result;
    {
        // Read on a thread of its own, and copied on another: this one draws one
        // batch while the next is read.
        BatchedRead read(baseName_, options);
        SketchBuilder builder(*this, read);
        auto lastPost = Clock::now();
        for (;;) {
            BatchedRead::Item item = read.next();
            if (item.kind == BatchedRead::Item::Kind::End) {
                result = std::move(item.result);
                builder.drain();
                break;
            }
            if (stop_)
                return;
            if (item.kind == BatchedRead::Item::Kind::Opened) {
                const SetFacts& facts = item.facts;
                sketch_ = std::make_unique<ShapeSketch>(facts.lower[0], facts.lower[1], facts.upper[0], facts.upper[1]);
                // The whole set in sight; the window fits its view the same way.
                startImage(PreviewView::Fit(facts, view_.size), dpr_);
                emit opened(facts);
                lastPost = Clock::now();
                continue;
            }
            if (viewAsked_.load(std::memory_order_relaxed)) {
                if (const auto asked = takeView()) {
                    // Everything drawn so far, from the copy.
                    builder.drain();
                    startImage(asked->first, asked->second);
                    raster_->draw(*sketch_, {&stop_});
                    viewChanged = true;
                }
            }
            const RecordBatch& batch = *item.batch;
            bool samples = false;
            for (std::size_t n = 0; n < batch.size(); ++n) {
                samples |= batch.entry(n).sample;
                raster_->draw(batch.object(n));
            }
            // The sparse pass is drawn only: the full pass brings its records again.
            if (samples)
                read.giveBack(std::move(item.batch));
            else
                builder.add(std::move(item.batch));
            if (Clock::now() - lastPost >= kPostInterval) {
                post(false);
                lastPost = Clock::now();
            }
        }
    }
    if (!result.opened) {
        QStringList lines;
        for (const std::string& line : result.failure)
            lines << QString::fromStdString(line);
        emit failed(lines);
        return;
    }
    if (stop_)
        return;
    if (viewChanged && sketch_->cellSize() * view_.scale > 2) {
        // Zoomed in while reading: what is in sight, at full precision.
        startImage(view_, dpr_);
        drawView();
    } else {
        post(true);
    }
    reading_ = false;
    emit finished(result.facts);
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
