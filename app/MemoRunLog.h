#pragma once

#include "RunLog.h"

class QPlainTextEdit;

namespace korvel {

// The run-log box, as the core's run log: each line goes below what it holds.
class MemoRunLog final : public RunLog {
public:
    explicit MemoRunLog(QPlainTextEdit* memo) : memo_(memo) {}

    void append(const std::string& line) override;

private:
    QPlainTextEdit* memo_;
};

} // namespace korvel
