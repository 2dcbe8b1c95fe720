/*
 * Writes the command's log lines, answers, errors and progress bar to two streams. ConsoleRunLog
 * and ConsoleProgress pass their lines and steps to a Console, which remembers whether a bar is on
 * show and erases it before the next line. A stream whose write failed gets nothing more.
 */
#include "Console.h"

#include "platform/Interrupt.h"
#include "platform/Platform.h"

namespace korvel::cli {

namespace {

constexpr int kBarWidth = 30;
// Erases the terminal line the cursor is on.
constexpr const char* kEraseLine = "\r\x1b[K";

} // namespace

Console::Console(std::FILE* out, std::FILE* err, bool quiet, bool progressBar)
    : out_(out), err_(err), quiet_(quiet), progressBar_(progressBar && !quiet) {}

void Console::write(std::FILE* stream, const std::string& text) {
    bool& gone = stream == out_ ? outGone_ : errGone_;
    if (!gone && !WriteText(stream, text))
        gone = true;
}

void Console::writeLine(std::FILE* stream, const std::string& line) {
    endProgress();
    // Line by line, also into a pipe: a script sees each set as it ends.
    write(stream, line + "\n");
}

void Console::logLine(const std::string& line) {
    if (!quiet_)
        writeLine(out_, line);
}

void Console::resultLine(const std::string& line) { writeLine(out_, line); }

void Console::error(const std::string& message) { writeLine(err_, "korvel-convert: " + message); }

// 1234567 gets a comma at 4, then at 1; 123 starts at 0 and gets none. The sign is added last, so
// it never counts as a digit.
std::string GroupDigits(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return value < 0 ? "-" + digits : digits;
}

void Console::progress(const std::string& label, int done, int total) {
    if (!progressBar_)
        return;
    // 50 of 200 gives 50 * 30 / 200 = 7 marks and 23 dots; a total of 0 shows a full bar. The
    // product is widened because it could overflow an int. `done` must stay within 0 to `total`,
    // or a repeat count below goes negative.
    const int filled = total > 0 ? static_cast<int>(static_cast<long long>(done) * kBarWidth / total) : kBarWidth;
    std::string bar = kEraseLine + label + " [";
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    bar += "] " + GroupDigits(done) + " / " + GroupDigits(total) + " 件";
    write(err_, bar);
    barShown_ = true;
}

void Console::endProgress() {
    if (!barShown_)
        return;
    write(err_, kEraseLine);
    barShown_ = false;
}

void ConsoleRunLog::append(const std::string& line) {
    // Kept even when held or quiet: ConvertAll reads the last line to tell whether the set
    // succeeded.
    lines_.push_back(line);
    if (!held_)
        console_.logLine(line);
}

void ConsoleRunLog::release() {
    if (!held_)
        return;
    held_ = false;
    for (const std::string& line : lines_)
        console_.logLine(line);
}

// Runs also when the conversion throws, so that no bar is left behind.
ConsoleProgress::~ConsoleProgress() { console_.endProgress(); }

bool ConsoleProgress::advance(int done, int total) {
    if (Interrupted()) {
        cancelled_ = true;
        return false;
    }
    console_.progress(label_, done, total);
    return true;
}

} // namespace korvel::cli
