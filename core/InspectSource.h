#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RunLog.h"
#include "TypeList.h"
#include "shapefile/ShapeSet.h"

namespace korvel {

// Reads the shape type of the source file pair named by its base name, shows it in
// `sourceTypes`, offers the types it may become in `targetTypes` and settles
// TargetShapeType. When the file cannot be opened, only a run-log line is written.
void InspectSource(const std::string& sourceBase, TypeList& sourceTypes, TypeList& targetTypes, RunLog& log);

struct KeptSource;

// What that one look at the source finds, for a caller without lists (the batch):
// its type code and record count, or the run-log lines InspectSource writes when
// the source cannot be opened. TargetShapeType is left alone.
// With `keepOpen`, an opened set stays open in `kept` for a conversion that follows
// at once (ConvertShapeFile with `kept`), which then need not open and read the set
// again; otherwise, and for 参照, the set is closed before the look returns.
struct SourceLook {
    bool opened = false;
    std::int32_t shapeType = 0;
    int recordCount = 0;
    std::vector<std::string> log; // when not opened: "..cannot open", then the reason if known
    // The set as the look found it (empty when a dead run's commit could not be
    // put right first).
    ShapeSet set;
    std::shared_ptr<KeptSource> kept;
};
SourceLook LookAtSource(const std::string& sourceBase, bool keepOpen = false);

} // namespace korvel
