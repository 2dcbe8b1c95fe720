#pragma once

#include <shapefil.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shapefile/ShapelibHooks.h"

namespace korvel {

// A new shape file pair written through our file hooks, which notice every failed
// write, flush and close that shapelib itself would let pass. The handle is closed
// before the hooks it reports to go away.
class ShapeWriter {
public:
    ShapeWriter(const std::string& layer, std::int32_t shapeType);
    ~ShapeWriter() { close(); }
    ShapeWriter(const ShapeWriter&) = delete;
    ShapeWriter& operator=(const ShapeWriter&) = delete;

    bool isOpen() const { return handle_ != nullptr; }
    // Says how many records are to come: the index file, which shapelib writes
    // whole at close(), is readied for them on a second thread while they are
    // written (see BufferedFile::prefill). What is written stays the same, whether
    // fewer or more records come.
    void expectRecords(int records);
    // Appends a record; false when it or anything before it failed to be written.
    bool append(SHPObject& record) { return SHPWriteObject(handle_, -1, &record) >= 0 && !io_.failed(); }
    // Writes the headers and the index; false when anything failed since creation.
    bool close();
    // Why creating or writing failed, as a line for the run log (see text/FailureReason.h);
    // `shown` names a file of the pair as the user knows it.
    std::optional<std::string> failureReason(const std::function<std::string(const std::string&)>& shown) const;

private:
    // Declared first: outlives the handle. The pair is made new, never over a name
    // that is taken nor through a symbolic link.
    ShapelibHooks io_{ShapelibHooks::kDefaultBufferSize, ShapelibHooks::Files::New};
    SHPHandle handle_ = nullptr;
};

} // namespace korvel
