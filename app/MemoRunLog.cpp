/*
 * Passes the core's UTF-8 log lines to a text box.
 */
#include "MemoRunLog.h"

#include <QPlainTextEdit>

#include "NativeText.h"

namespace korvel {

// appendPlainText starts the paragraph itself, so `line` needs no newline.
void MemoRunLog::append(const std::string& line) { memo_->appendPlainText(FromUtf8(line)); }

} // namespace korvel
