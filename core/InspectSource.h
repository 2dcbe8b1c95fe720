#pragma once

#include <string>

#include "RunLog.h"
#include "TypeList.h"

namespace korvel {

// Reads the shape type of the source file pair named by its base name, shows it in
// `sourceTypes`, offers the types it may become in `targetTypes` and settles
// TargetShapeType. When the file cannot be opened, only a run-log line is written.
void InspectSource(const std::string& sourceBase, TypeList& sourceTypes, TypeList& targetTypes, RunLog& log);

} // namespace korvel
