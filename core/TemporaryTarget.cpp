/*
 * Gives a new shapefile a random temporary layer name beside the final one and later moves its
 * files into place. The constructor picks an unused name, and commit replaces the final files one
 * by one, including the sidecars registered before it. Without a completed commit, the destructor
 * removes the temporary files.
 */
#include "TemporaryTarget.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <system_error>
#include <utility>

#include "FileError.h"
#include "FileSystem.h"

namespace korvel {

namespace {

std::string RandomSuffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::string suffix;
    std::uint64_t value = generator();
    // Each round turns the lowest four bits into a digit and shifts them out, so a value ending in
    // 0x2F starts the suffix with "f2"; 12 digits use 48 of the 64 bits.
    for (int i = 0; i < 12; ++i, value >>= 4)
        suffix += digits[value & 0xF];
    return suffix;
}

bool Exists(const std::string& path) { return os::NameTaken(path); }

const char* const kShapeExtensions[] = {".shp", ".shx", ".dbf"};
const char* const kSpatialIndexExtensions[] = {".sbn", ".sbx", ".qix"};

} // namespace

TemporaryTarget::TemporaryTarget(const ShapeSet& target) : finalLayer_(target.layer) {
    // No "." in the suffix: shapelib would take it for an extension and cut it off.
    auto taken = [this] {
        for (const char* e : kShapeExtensions)
            if (Exists(tempLayer_ + e))
                return true;
        for (const std::string& e : kSidecarExtensions)
            if (Exists(tempLayer_ + e))
                return true;
        return false;
    };
    do {
        tempLayer_ = finalLayer_ + "~korvel-" + RandomSuffix();
    } while (taken());
}

TemporaryTarget::~TemporaryTarget() {
    if (committed_)
        return;
    for (const char* e : kShapeExtensions)
        os::RemoveFile(temporaryFile(e));
    for (const std::string& e : sidecars_)
        os::RemoveFile(temporaryFile(e));
}

void TemporaryTarget::addSidecar(const std::string& extension) {
    // A duplicate entry would make commit move the same temporary file twice, the second time with
    // nothing left to move.
    if (std::find(sidecars_.begin(), sidecars_.end(), extension) == sidecars_.end())
        sidecars_.push_back(extension);
}

void TemporaryTarget::commit() {
    // Sidecars and the attribute file first, the geometry file last: a reader that
    // opens the layer while it is replaced finds the new .shp only once all is there.
    std::vector<std::string> order = sidecars_;
    order.insert(order.end(), {".dbf", ".shx", ".shp"});
    for (const std::string& extension : order) {
        const std::error_code ec = os::Replace(temporaryFile(extension), finalFile(extension));
        // Throwing here leaves committed_ false, so the destructor still clears the remaining
        // temporary files; those already moved stay in place.
        if (ec)
            throw FileError(ec, finalFile(extension));
    }
    committed_ = true;

    // Spatial indexes and sidecars of the replaced layer describe its old data, so those without a
    // new version are removed.
    std::vector<std::string> stale(std::begin(kSpatialIndexExtensions), std::end(kSpatialIndexExtensions));
    for (const std::string& e : kSidecarExtensions)
        if (std::find(sidecars_.begin(), sidecars_.end(), e) == sidecars_.end())
            stale.push_back(e);
    for (const std::string& extension : stale) {
        os::RemoveFile(finalFile(extension));
    }
}

} // namespace korvel
