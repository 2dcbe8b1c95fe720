#pragma once

#include <string>

namespace korvel {

// The files of a conversion's target, written first under temporary names beside
// their final place and moved there only once all of them are complete. A target
// that is never committed leaves nothing behind, and an older target of the same
// name stays untouched until the commit.
class TemporaryTarget {
public:
    explicit TemporaryTarget(const std::string& targetBase);
    ~TemporaryTarget();
    TemporaryTarget(const TemporaryTarget&) = delete;
    TemporaryTarget& operator=(const TemporaryTarget&) = delete;

    // The layer name to create the temporary shape file pair with.
    const std::string& layer() const { return tempLayer_; }
    // The temporary attribute file.
    std::string attributeFile() const { return tempLayer_ + ".dbf"; }

    // Final names: those shapelib gives the pair, and the attribute file name.
    std::string finalShapeFile() const { return finalLayer_ + ".shp"; }
    std::string finalIndexFile() const { return finalLayer_ + ".shx"; }
    const std::string& finalAttributeFile() const { return finalAttributes_; }

    // Moves every temporary file to its final name, replacing what is there.
    // Throws std::system_error when a move fails; the temporary files left are removed.
    void commit();

private:
    std::string finalLayer_;
    std::string finalAttributes_;
    std::string tempLayer_;
    bool committed_ = false;
};

} // namespace korvel
