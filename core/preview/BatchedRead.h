#pragma once

#include <shapefil.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "preview/PreviewRead.h"

namespace korvel {

// Records copied out of shapelib's reused record object, many at a time: their X
// and Y, parts and boxes (no Z or M).
class RecordBatch {
public:
    struct Entry {
        int index;
        int type;
        int partCount;
        int vertexCount;
        double box[4]; // X min, Y min, X max, Y max
        std::size_t firstPart;
        std::size_t firstVertex;
        bool sample;
    };
    void clear();
    void add(int index, const SHPObject& record, bool sample);
    std::size_t size() const { return entries_.size(); }
    std::size_t vertexCount() const { return x_.size(); }
    const Entry& entry(std::size_t n) const { return entries_[n]; }
    // Entry `n` as a record object pointing into the batch (X, Y, parts, box).
    SHPObject object(std::size_t n) const;

private:
    std::vector<Entry> entries_;
    std::vector<int> partStarts_, partTypes_;
    std::vector<double> x_, y_;
};

// ReadForPreview on a thread of its own, its records handed over in batches: the
// caller works on one batch while the next is read. A few batches at most are
// under way, so memory stays bounded whatever the set.
class BatchedRead {
public:
    BatchedRead(std::string baseName, PreviewReadOptions options);
    // Stops the reading and waits for its thread.
    ~BatchedRead();
    BatchedRead(const BatchedRead&) = delete;
    BatchedRead& operator=(const BatchedRead&) = delete;

    struct Item {
        enum class Kind { Opened, Records, End } kind = Kind::End;
        SetFacts facts;                     // Opened
        std::unique_ptr<RecordBatch> batch; // Records
        PreviewReadResult result;           // End: the reading's own result
    };
    // The next item, waiting for it; after End, End again.
    Item next();
    // A batch done with, to be filled again.
    void giveBack(std::unique_ptr<RecordBatch> batch);

private:
    class Sink;
    void push(Item item);
    std::unique_ptr<RecordBatch> emptyBatch();

    static constexpr std::size_t kQueued = 3;
    static constexpr std::size_t kBatchVertices = 1 << 18;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    std::vector<std::unique_ptr<RecordBatch>> spare_;
    bool ended_ = false;
    std::atomic<bool> abandoned_{false};
    std::string baseName_;
    PreviewReadOptions options_;
    std::thread thread_;
};

} // namespace korvel
