/*
 * Creates a shapefile through error-recording hooks and reports on closing whether a file
 * operation failed.
 */
#include "ShapeWriter.h"

namespace korvel {

ShapeWriter::ShapeWriter(const std::string& layer, std::int32_t shapeType)
    : handle_(SHPCreateLL(layer.c_str(), shapeType, io_.hooks())) {}

bool ShapeWriter::close() {
    if (handle_)
        SHPClose(handle_);
    handle_ = nullptr;
    // Read after SHPClose, whose last writes can still fail.
    return !io_.failed();
}

} // namespace korvel
