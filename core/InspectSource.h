#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RunLog.h"
#include "TypeList.h"

namespace korvel {

// Reads the shape type of the source file pair named by its base name, shows it in
// `sourceTypes`, offers the types it may become in `targetTypes` and settles
// TargetShapeType. When the file cannot be opened, only a run-log line is written.
void InspectSource(const std::string& sourceBase, TypeList& sourceTypes, TypeList& targetTypes, RunLog& log);

// What that one look at the source finds, for a caller without lists (the batch):
// its type code and record count, or the run-log lines InspectSource writes when
// the source cannot be opened. TargetShapeType is left alone.
struct SourceLook {
    bool opened = false;
    std::int32_t shapeType = 0;
    int recordCount = 0;
    std::vector<std::string> log; // when not opened: "..cannot open", then the reason if known
};
SourceLook LookAtSource(const std::string& sourceBase);

} // namespace korvel
