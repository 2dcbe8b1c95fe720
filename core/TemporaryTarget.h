#pragma once

#include <string>
#include <vector>

#include "ShapeSet.h"

namespace korvel {

// The files of a conversion's target, written first under temporary names beside
// their final place and moved there only once all of them are complete. A target
// that is never committed leaves nothing behind, and an older target of the same
// name stays untouched until the commit.
class TemporaryTarget {
public:
    explicit TemporaryTarget(const ShapeSet& target);
    ~TemporaryTarget();
    TemporaryTarget(const TemporaryTarget&) = delete;
    TemporaryTarget& operator=(const TemporaryTarget&) = delete;

    // The layer name to create the temporary shape file pair with.
    const std::string& layer() const { return tempLayer_; }
    // The temporary file of an extension (".dbf", ".prj", ...), and its final name.
    std::string temporaryFile(const std::string& extension) const { return tempLayer_ + extension; }
    std::string finalFile(const std::string& extension) const { return finalLayer_ + extension; }

    // A file beside the pair and the attribute file that commit() moves into place.
    void addSidecar(const std::string& extension);

    // Moves every temporary file to its final name, replacing what is there, then
    // removes files of the target name that would describe the earlier target: a
    // sidecar this conversion does not write, and spatial indexes (.sbn, .sbx, .qix),
    // whose record offsets no longer hold.
    // Throws std::system_error when a move fails; the temporary files left are removed.
    void commit();

private:
    std::string finalLayer_;
    std::string tempLayer_;
    std::vector<std::string> sidecars_;
    bool committed_ = false;
};

} // namespace korvel
