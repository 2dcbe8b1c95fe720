#pragma once

#include <string>

namespace korvel {

// The run log shown in the window: lines are only ever appended. UTF-8.
class RunLog {
public:
    virtual ~RunLog() = default;
    virtual void append(const std::string& line) = 0;
};

} // namespace korvel
