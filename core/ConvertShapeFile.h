#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ConversionProgress.h"
#include "RunLog.h"

namespace korvel {

// The run log's last line when every record of the source came through; scripts
// and the batch look for it.
inline constexpr char kDoneLine[] = "正常終了";

// Writes the source's records, retyped to TargetShapeType, as a new shape file pair
// named by `targetBase`, then copies the source's attribute table beside it, with
// its coordinate system (.prj) and code page (.cpg) files when the source has them.
// Expected problems end in a run-log line. A failure of the attribute copy throws
// std::system_error carrying the failing call's errno.
void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log);

// The same, reporting its progress to `progress` (may be null), which can cancel it.
// A cancelled conversion leaves no files and ends with a run-log line saying so.
void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log,
                      ConversionProgress* progress);

struct KeptSource;
// The same, right after a look at the source that kept it open (LookAtSource with
// keepOpen): where the set's .shp and .shx are still the files the look opened,
// the conversion reads those instead of opening the set again; otherwise it opens
// the set as above. The kept source is closed by the conversion either way.
void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log,
                      ConversionProgress* progress, const std::shared_ptr<KeptSource>& kept);

// How a conversion ended, by the last line of its run log.
enum class ConversionEnd {
    Done,      // 正常終了
    DoneNoted, // written, with records it could not carry made empty ("終了: ...")
    Cancelled, // stopped before its commit: the earlier target is as it was
    Failed,    // anything else: a failure line
};
ConversionEnd EndOf(const std::vector<std::string>& log);

} // namespace korvel
