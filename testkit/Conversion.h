#pragma once

// One conversion as the tests run it, and what they compare its run log with.

#include <cstdint>
#include <string>
#include <vector>

#include "ConversionProgress.h"
#include "commit/FileSteps.h"

namespace korvel::test {

// Run-log lines, in order.
using Lines = std::vector<std::string>;
// The lines one to a line, for a failure message.
std::string Join(const Lines& lines);

// An expected run-log line with "{src}" and "{out}" replaced by the base names
// used in the test folder.
std::string ExpandPaths(std::string line, const std::string& src, const std::string& out);

// Sets TargetShapeType while it lives, and puts back the value it found.
class TargetShapeTypeGuard {
public:
    explicit TargetShapeTypeGuard(std::int32_t code);
    ~TargetShapeTypeGuard();
    TargetShapeTypeGuard(const TargetShapeTypeGuard&) = delete;
    TargetShapeTypeGuard& operator=(const TargetShapeTypeGuard&) = delete;

private:
    std::int32_t saved_;
};

// Converts `source` into `target` (base names) with TargetShapeType set to `code`
// for the call only, reporting to `progress` when given; the run-log lines.
Lines ConvertAs(std::int32_t code, const std::string& source, const std::string& target,
                ConversionProgress* progress = nullptr);

// Makes every file step of a commit go through `hook` while it lives.
struct FileStepHookGuard {
    explicit FileStepHookGuard(FileStepHook hook) { SetFileStepHook(std::move(hook)); }
    ~FileStepHookGuard() { SetFileStepHook({}); }
    FileStepHookGuard(const FileStepHookGuard&) = delete;
    FileStepHookGuard& operator=(const FileStepHookGuard&) = delete;
};

} // namespace korvel::test
