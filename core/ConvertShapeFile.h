#pragma once

#include <string>

#include "RunLog.h"

namespace korvel {

// Writes the source's records, retyped to TargetShapeType, as a new shape file pair
// named by `targetBase`, then copies the source's attribute table beside it.
// Expected problems end in a run-log line. A failure of the attribute copy throws
// std::system_error carrying the failing call's errno.
void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log);

} // namespace korvel
