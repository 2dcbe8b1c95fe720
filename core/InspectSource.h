#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RunLog.h"
#include "TypeList.h"

namespace korvel {

// What opening a source set tells, as 参照 reads it, touching nothing but the set
// (so that it may run beside a conversion): its type and record count, or the
// run-log lines of a set that cannot be opened ("..cannot open", then the reason
// when it is known).
struct SourceRead {
    bool opened = false;
    std::int32_t shapeType = 0;
    int recordCount = 0;
    std::vector<std::string> log;
};
SourceRead ReadSource(const std::string& sourceBase);

// Reads the shape type of the source file pair named by its base name, shows it in
// `sourceTypes`, offers the types it may become in `targetTypes` and settles
// TargetShapeType. When the file cannot be opened, only a run-log line is written.
void InspectSource(const std::string& sourceBase, TypeList& sourceTypes, TypeList& targetTypes, RunLog& log);

} // namespace korvel
