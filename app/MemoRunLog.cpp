/*
 * Puts each UTF-8 run-log line below the box's earlier text.
 */
#include "MemoRunLog.h"

#include <QPlainTextEdit>

#include "platform/NativeText.h"

namespace korvel {

void MemoRunLog::append(const std::string& line) { memo_->appendPlainText(FromUtf8(line)); }

} // namespace korvel
