#pragma once

#include <chrono>

#include "ConversionProgress.h"

namespace korvel {

// Asks a ConversionProgress (may be null) whether to go on about every
// intervalMs(); a clock read per record would cost more than the record on small
// point files.
class ProgressClock {
public:
    explicit ProgressClock(ConversionProgress* progress)
        : progress_(progress), interval_(progress ? progress->intervalMs() : 0) {}

    bool enabled() const { return progress_ != nullptr; }
    std::chrono::milliseconds interval() const { return interval_; }

    // Called per record: looks at the clock every 256 calls.
    bool keepGoing(int done, int total) {
        if (!progress_ || (++calls_ & 0xFF) != 0)
            return true;
        return timed(done, total);
    }
    // Asks when the interval has passed since the last question.
    bool timed(int done, int total) {
        if (!progress_)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < interval_)
            return true;
        last_ = now;
        return progress_->advance(done, total);
    }
    // Asks once, whatever the time: every record is written.
    bool finalStep(int total) {
        last_ = std::chrono::steady_clock::now();
        return !progress_ || progress_->advance(total, total);
    }

private:
    ConversionProgress* progress_;
    std::chrono::milliseconds interval_;
    unsigned calls_ = 0;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

} // namespace korvel
