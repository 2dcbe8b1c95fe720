/*
 * Creates a shape file pair through shapelib and the hooks, so that close() can tell of failures
 * shapelib keeps to itself.
 */
#include "shapefile/ShapeWriter.h"

#include "shapefile/ShapeSet.h"
#include "text/FailureReason.h"

namespace korvel {

ShapeWriter::ShapeWriter(const std::string& layer, std::int32_t shapeType)
    : handle_(SHPCreateLL(ShapelibName(layer).c_str(), shapeType, io_.hooks())) {}

void ShapeWriter::expectRecords(int records) {
    // The index: a 100-byte header, then 8 bytes a record.
    if (handle_ && records > 0)
        PrefillShapelibFile(handle_->fpSHX, 100 + 8 * static_cast<std::uint64_t>(records));
}

bool ShapeWriter::close() {
    if (handle_)
        SHPClose(handle_);
    // Lets the destructor call close() again without a second SHPClose.
    handle_ = nullptr;
    // Asked only after SHPClose, whose own writes may be what fails.
    return !io_.failed();
}

std::optional<std::string>
ShapeWriter::failureReason(const std::function<std::string(const std::string&)>& shown) const {
    return ShapeFileFailureReason(io_, shown);
}

} // namespace korvel
