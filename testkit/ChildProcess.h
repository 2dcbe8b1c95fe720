#pragma once

// A test body run in a forked child: under resource limits, as another user, or
// killed at a chosen file step of a commit. POSIX only: on Windows these throw
// std::runtime_error, and the tests that need them skip themselves there.

#include <functional>
#include <string>
#include <vector>

#include "RunLog.h"
#include "commit/FileSteps.h"

namespace korvel::test {

// Runs `body` in a child process (optionally under a file size limit, or as an
// unprivileged user when we are root) and returns the run-log lines it appended,
// followed by "exception: <errno>" if it threw std::system_error. A child still
// running after `timeoutSeconds` (when above 0) is killed, and the only line is
// "timed out": for bodies whose fault would be to wait for ever.
struct ChildOptions {
    long fileSizeLimit = -1;
    bool unprivileged = false;
    int timeoutSeconds = 0;
};
std::vector<std::string> RunInChild(const ChildOptions& options, const std::function<void(RunLog&)>& body);

// Runs `body` in a child process killed (SIGKILL) just before the first file step
// that `stop` picks; with `hardLinks` false, as on a volume that has no hard links;
// with `fail`, the steps it answers with an error fail so. True when it was killed
// there.
bool KilledAtFileStep(const std::function<void()>& body, const std::function<bool(const FileStep&)>& stop,
                      bool hardLinks = true, const FileStepHook& fail = {});

} // namespace korvel::test
