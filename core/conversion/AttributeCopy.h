#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "commit/SetTransaction.h"
#include "conversion/ProgressClock.h"
#include "io/FileCopy.h"
#include "shapefile/ShapeSet.h"

namespace korvel {

// The attribute table and the sidecar files of a conversion, copied byte for byte
// to their temporary names.
//
// A large table is copied on a thread of its own while the records are converted:
// on two cores the system's copy of the table then hardly lengthens the
// conversion. A small table is copied when finish() is called, and so is one that
// is not a regular file: a pipe could hold the thread until somebody writes to
// it, even after the records failed or were cancelled.
// The attribute table and the sidecars of a source, opened together, right after
// its shape files, so that all of them are read from one state of the set however
// another run replaces it meanwhile (the table first, then the sidecars).
struct SourceTables {
    explicit SourceTables(const ShapeSet& source);
    // True while every file opened is still the one under its name, and every name
    // that was missing still is.
    bool unchanged() const;

    std::vector<std::unique_ptr<OpenedSource>> files;
    std::vector<std::string> extensions; // of each file, as the target's get them
};

class AttributeCopy {
public:
    // Tables from this size up are copied alongside the records.
    static constexpr std::uintmax_t kAlongsideFrom = std::uintmax_t{8} << 20;
    enum class When { BySize, Alongside, AtFinish };

    // Names every file to copy (registering the sidecars with `files`) and, when
    // the table is copied alongside, starts that copy.
    AttributeCopy(const ShapeSet& source, SetTransaction& files, When when = When::BySize);
    // The same from the source's files opened ahead.
    AttributeCopy(SourceTables& opened, SetTransaction& files, When when = When::BySize);
    // Stops a copy that still runs and waits for it: whatever it wrote is left to
    // `files` to remove.
    ~AttributeCopy();
    AttributeCopy(const AttributeCopy&) = delete;
    AttributeCopy& operator=(const AttributeCopy&) = delete;

    // True while a copy runs on its own thread.
    bool alongside() const { return running_.valid(); }

    // Completes the copy: waits for it, or copies now, asking `clock` at its
    // interval whether to go on. False when told to stop. Throws what the copy
    // threw (std::system_error naming the file).
    bool finish(ProgressClock& clock, int recordCount);

private:
    struct File {
        OpenedSource* from;
        std::string to;
        std::string shown;
    };

    void start(SourceTables& opened, SetTransaction& files, When when);
    bool copyAll(const std::function<bool()>& keepGoing) const;

    std::unique_ptr<SourceTables> own_; // opened here when not given
    std::vector<File> files_;           // the table first
    std::atomic<bool> stop_{false};
    std::future<bool> running_;
};

} // namespace korvel
