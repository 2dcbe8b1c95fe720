#include "conversion/AttributeCopy.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "io/FileCopy.h"
#include "os/FileSystem.h"

namespace korvel {

namespace {

// file_size() answers for regular files only (after links): a pipe or a device
// is no large regular file.
bool LargeRegularFile(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(os::NativePath(path), ec);
    return !ec && size >= AttributeCopy::kAlongsideFrom;
}

} // namespace

AttributeCopy::AttributeCopy(const ShapeSet& source, SetTransaction& files, When when) {
    files_.push_back({source.attributeFile, files.temporaryFile(".dbf"), files.finalFile(".dbf")});
    for (const auto& [extension, from] : source.sidecars) {
        files.addSidecar(extension);
        files_.push_back({from, files.temporaryFile(extension), files.finalFile(extension)});
    }
    if (when == When::AtFinish || (when == When::BySize && !LargeRegularFile(source.attributeFile)))
        return;
    try {
        running_ = std::async(std::launch::async, [this] { return copyAll([this] { return !stop_; }); });
    } catch (const std::system_error&) {
        // No thread to be had: finish() copies.
    }
}

AttributeCopy::~AttributeCopy() {
    if (!running_.valid())
        return;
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
    if (!CopyFileBytes(table.from, table.to, table.shown, keepGoing))
        return false;
    for (auto it = files_.begin() + 1; it != files_.end(); ++it)
        CopyFileBytes(it->from, it->to, it->shown);
    return true;
}

} // namespace korvel
