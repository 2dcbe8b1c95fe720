/*
 * Runs ReadForPreview on a worker thread and passes what it reads to the calling thread through a
 * bounded queue. The Sink copies records into a batch and pushes it once it is full; next() takes
 * items out in the same order. Batches returned through giveBack() go to spare_, from where
 * emptyBatch() supplies the Sink again. The queue and the spares are guarded by mutex_, and both
 * threads wait on changed_.
 */
#include "preview/BatchedRead.h"

#include <algorithm>

namespace korvel {

void RecordBatch::clear() {
    entries_.clear();
    partStarts_.clear();
    partTypes_.clear();
    x_.clear();
    y_.clear();
}

// Missing coordinate or part arrays and negative counts become zero, so a damaged record still
// gets an entry but adds no vertices or parts.
void RecordBatch::add(int index, const SHPObject& record, bool sample) {
    const int vertices = record.padfX && record.padfY ? std::max(record.nVertices, 0) : 0;
    const int parts = record.panPartStart ? std::max(record.nParts, 0) : 0;
    entries_.push_back(Entry{index,
                             record.nSHPType,
                             parts,
                             vertices,
                             {record.dfXMin, record.dfYMin, record.dfXMax, record.dfYMax},
                             partStarts_.size(),
                             x_.size(),
                             sample});
    partStarts_.insert(partStarts_.end(), record.panPartStart, record.panPartStart + parts);
    // Without part types, rings are filled in so that partTypes_ stays as long as partStarts_:
    // firstPart indexes both.
    if (record.panPartType)
        partTypes_.insert(partTypes_.end(), record.panPartType, record.panPartType + parts);
    else
        partTypes_.insert(partTypes_.end(), static_cast<std::size_t>(parts), SHPP_RING);
    x_.insert(x_.end(), record.padfX, record.padfX + vertices);
    y_.insert(y_.end(), record.padfY, record.padfY + vertices);
}

// The arrays belong to the batch: the result is valid until the next add() or clear(), and must
// not go to SHPDestroyObject, which would free them.
SHPObject RecordBatch::object(std::size_t n) const {
    const Entry& e = entries_[n];
    SHPObject o{};
    o.nSHPType = e.type;
    o.nShapeId = e.index;
    o.nParts = e.partCount;
    o.panPartStart = e.partCount ? const_cast<int*>(partStarts_.data() + e.firstPart) : nullptr;
    o.panPartType = e.partCount ? const_cast<int*>(partTypes_.data() + e.firstPart) : nullptr;
    o.nVertices = e.vertexCount;
    o.padfX = e.vertexCount ? const_cast<double*>(x_.data() + e.firstVertex) : nullptr;
    o.padfY = e.vertexCount ? const_cast<double*>(y_.data() + e.firstVertex) : nullptr;
    o.dfXMin = e.box[0];
    o.dfYMin = e.box[1];
    o.dfXMax = e.box[2];
    o.dfYMax = e.box[3];
    return o;
}

class BatchedRead::Sink final : public PreviewSink {
public:
    explicit Sink(BatchedRead& read) : read_(read) {}
    void opened(const SetFacts& facts) override {
        Item item;
        item.kind = Item::Kind::Opened;
        item.facts = facts;
        read_.push(std::move(item));
    }
    bool record(int index, const SHPObject& record, bool sample) override {
        // A batch is of one pass.
        if (batch_ && batch_->size() > 0 && batch_->entry(0).sample != sample)
            flush();
        if (!batch_)
            batch_ = read_.emptyBatch();
        if (!batch_)
            return false; // abandoned
        batch_->add(index, record, sample);
        // Tested after adding, so one huge record may exceed the vertex limit. The record limit
        // serves small records: 8192 single points hold far fewer than 262144 vertices.
        if (batch_->vertexCount() >= kBatchVertices || batch_->size() >= 8192)
            flush();
        return !read_.abandoned_.load(std::memory_order_relaxed);
    }
    void flush() {
        if (!batch_ || batch_->size() == 0)
            return;
        Item item;
        item.kind = Item::Kind::Records;
        // Moving leaves batch_ null, which makes the next record() fetch another batch.
        item.batch = std::move(batch_);
        read_.push(std::move(item));
    }

private:
    BatchedRead& read_;
    std::unique_ptr<RecordBatch> batch_;
};

BatchedRead::BatchedRead(std::string baseName, PreviewReadOptions options)
    : baseName_(std::move(baseName)), options_(options) {
    thread_ = std::thread([this] {
        Sink sink(*this);
        Item end;
        end.result = ReadForPreview(baseName_, sink, options_);
        // The last, partly filled batch has to be queued before End, since next() delivers nothing
        // after that.
        sink.flush();
        end.kind = Item::Kind::End;
        push(std::move(end));
    });
}

BatchedRead::~BatchedRead() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so that push() cannot miss the wake-up between testing the flag and
        // going to sleep.
        abandoned_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::unique_ptr<RecordBatch> BatchedRead::emptyBatch() {
    std::lock_guard lock(mutex_);
    if (abandoned_)
        return nullptr;
    if (spare_.empty())
        return std::make_unique<RecordBatch>();
    std::unique_ptr<RecordBatch> batch = std::move(spare_.back());
    spare_.pop_back();
    // Cleared on reuse; the vectors keep their capacity, which saves allocating again.
    batch->clear();
    return batch;
}

void BatchedRead::push(Item item) {
    std::unique_lock lock(mutex_);
    // Waits while the caller is behind; an abandoned read drops what it read.
    changed_.wait(lock, [this] { return abandoned_ || queue_.size() < kQueued; });
    // End is queued even after abandonment, whatever the queue's length.
    if (abandoned_ && item.kind != Item::Kind::End)
        return;
    queue_.push_back(std::move(item));
    changed_.notify_all();
}

BatchedRead::Item BatchedRead::next() {
    std::unique_lock lock(mutex_);
    // The worker pushes nothing after End, so waiting again would block forever.
    if (ended_)
        return Item{};
    changed_.wait(lock, [this] { return !queue_.empty(); });
    Item item = std::move(queue_.front());
    queue_.pop_front();
    if (item.kind == Item::Kind::End)
        ended_ = true;
    changed_.notify_all();
    return item;
}

void BatchedRead::giveBack(std::unique_ptr<RecordBatch> batch) {
    std::lock_guard lock(mutex_);
    if (batch && spare_.size() < kQueued + 1)
        spare_.push_back(std::move(batch));
}

} // namespace korvel
