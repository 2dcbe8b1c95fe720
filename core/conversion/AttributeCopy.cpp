#include "conversion/AttributeCopy.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "io/FileCopy.h"
#include "os/FileSystem.h"

namespace korvel {

SourceTables::SourceTables(const ShapeSet& source) {
    files.push_back(std::make_unique<OpenedSource>(source.attributeFile));
    extensions.push_back(".dbf");
    for (const auto& [extension, path] : source.sidecars) {
        files.push_back(std::make_unique<OpenedSource>(path));
        extensions.push_back(extension);
    }
}

bool SourceTables::unchanged() const {
    return std::all_of(files.begin(), files.end(), [](const auto& file) {
        // A file that refused to open for another reason than its absence is
        // reported by its copy.
        if (!file->file && file->error != ENOENT)
            return true;
        // The file opened, as it was asked right after its opening.
        const std::optional<os::FileIdentity> opened =
            file->record ? std::optional(file->record->identity) : file->identity();
        return opened == os::IdentityOf(file->path);
    });
}

AttributeCopy::AttributeCopy(const ShapeSet& source, SetTransaction& files, When when)
    : own_(std::make_unique<SourceTables>(source)) {
    start(*own_, files, when);
}

AttributeCopy::AttributeCopy(SourceTables& opened, SetTransaction& files, When when) { start(opened, files, when); }

void AttributeCopy::start(SourceTables& opened, SetTransaction& files, When when) {
    OpenedSource& table = *opened.files.front();
    files_.push_back({&table, files.temporaryFile(".dbf"), files.finalFile(".dbf")});
    for (std::size_t i = 1; i < opened.files.size(); ++i) {
        const std::string& extension = opened.extensions[i];
        files.addSidecar(extension);
        files_.push_back({opened.files[i].get(), files.temporaryFile(extension), files.finalFile(extension)});
    }
    // By size, a 5 MiB table waits for finish(), as does one that did not open, whose error is
    // then thrown there.
    if (when == When::AtFinish || (when == When::BySize && !(table.file && table.size >= kAlongsideFrom)))
        return;
    try {
        // files_ must be complete here: the thread reads it without a lock.
        running_ = std::async(std::launch::async, [this] { return copyAll([this] { return !stop_; }); });
    } catch (const std::system_error&) {
        // No thread to be had: finish() copies.
    }
}

AttributeCopy::~AttributeCopy() {
    if (!running_.valid())
        return;
    // Set before get(), which would otherwise wait for the whole table.
    stop_ = true;
    try {
        running_.get();
    } catch (...) {
        // The conversion already ended another way; this copy's failure is moot.
    }
}

bool AttributeCopy::finish(ProgressClock& clock, int recordCount) {
    const auto keepGoing = [&] { return clock.timed(recordCount, recordCount); };
    if (!running_.valid())
        return copyAll(clock.enabled() ? keepGoing : std::function<bool()>{});
    if (clock.enabled()) {
        // At least 1 ms, since an interval of 0 would make the wait below a busy loop.
        const auto step = std::max(clock.interval(), std::chrono::milliseconds(1));
        while (running_.wait_for(step) != std::future_status::ready) {
            if (!keepGoing()) {
                stop_ = true;
                break;
            }
        }
    }
    if (stop_) {
        try {
            // Waits until the thread has seen stop_, so that nothing is still writing when this
            // returns.
            running_.get();
        } catch (...) {
            // Cancelled: what the copy met no longer matters.
        }
        return false;
    }
    return running_.get();
}

// The table's copy may be stopped every megabyte; the sidecars are small.
bool AttributeCopy::copyAll(const std::function<bool()>& keepGoing) const {
    const File& table = files_.front();
    if (!CopyFileBytes(*table.from, table.to, table.shown, keepGoing))
        return false;
    // Reached only after the whole table is copied; a stop requested from here on does not
    // interrupt the sidecars.
    for (auto it = files_.begin() + 1; it != files_.end(); ++it)
        CopyFileBytes(*it->from, it->to, it->shown);
    return true;
}

} // namespace korvel
