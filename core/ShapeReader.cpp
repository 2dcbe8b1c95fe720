/*
 * Opens a shape set once its index claim fits the file, and keeps its record count and shape type.
 */
#include "ShapeReader.h"

#include "IndexCheck.h"

namespace korvel {

ShapeReader::ShapeReader(const ShapeSet& set) {
    if (!IndexClaimFitsFile(set.indexFile))
        return;
    handle_ = SHPOpenLL(set.layer.c_str(), "rb", io_.hooks());
    if (!handle_)
        return;
    int type = SHPT_NULL;
    double lower[4];
    double upper[4];
    SHPGetInfo(handle_, &recordCount_, &type, lower, upper);
    shapeType_ = type;
}

void ShapeReader::close() {
    if (handle_)
        SHPClose(handle_);
    // A second call finds null and does not close twice.
    handle_ = nullptr;
}

} // namespace korvel
