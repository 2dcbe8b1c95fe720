#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ConversionProgress.h"
#include "RunLog.h"

namespace korvel::cli {

// Standard output and standard error of the command: run-log lines on the one,
// errors and the progress bar on the other. The bar is erased before any line is
// written, so that lines never mix with it on a terminal. Writes go straight to the
// file descriptors: a write held by a reader that does not read is given up once
// the command is interrupted, and nothing of it stays in a buffer to hold the
// process again at its exit.
class Console {
public:
    Console(std::FILE* out, std::FILE* err, bool quiet, bool progressBar);

    // A run-log line, unless quiet.
    void logLine(const std::string& line);
    // Output that is the answer itself (--list); shown even when quiet.
    void resultLine(const std::string& line);
    // "korvel-convert: message" on standard error.
    void error(const std::string& message);

    // Draws "label [#####.....] done / total 件" over the last bar.
    void progress(const std::string& label, int done, int total);
    void endProgress();

private:
    void writeLine(std::FILE* stream, const std::string& line);
    // Writes all of `text` to `stream`, unless it went away (a reader that left, or
    // one that stopped reading after Ctrl-C): from then on, it gets nothing.
    void write(std::FILE* stream, const std::string& text);

    std::FILE* out_;
    std::FILE* err_;
    bool outGone_ = false;
    bool errGone_ = false;
    bool quiet_;
    bool progressBar_;
    bool barShown_ = false;
};

// "1,234,567"
std::string GroupDigits(long long value);

// The run log of one conversion: lines go out as the core appends them, or, with
// `held`, all at once when told (a set whose commit waits for others: its lines
// stay together on the console).
class ConsoleRunLog final : public RunLog {
public:
    explicit ConsoleRunLog(Console& console, bool held = false) : console_(console), held_(held) {}
    void append(const std::string& line) override;
    const std::vector<std::string>& lines() const { return lines_; }
    // Writes the lines held so far; later ones go out as they come.
    void release();

private:
    Console& console_;
    std::vector<std::string> lines_;
    bool held_;
};

// Progress of one conversion on the console's bar; cancels once interrupted.
class ConsoleProgress final : public ConversionProgress {
public:
    ConsoleProgress(Console& console, std::string label) : console_(console), label_(std::move(label)) {}
    ~ConsoleProgress() override;
    bool advance(int done, int total) override;
    bool cancelled() const { return cancelled_; }

private:
    Console& console_;
    std::string label_;
    bool cancelled_ = false;
};

} // namespace korvel::cli
