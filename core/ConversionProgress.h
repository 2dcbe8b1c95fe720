#pragma once

namespace korvel {

// Milliseconds between two calls of ConversionProgress::advance, unless it says otherwise.
inline constexpr int kProgressIntervalMs = 100;

// How far a conversion has come, for a progress display, and the way to stop it.
class ConversionProgress {
public:
    virtual ~ConversionProgress() = default;
    // Records written so far of the source's count. Called about every intervalMs()
    // while records are converted (at most once per 256 records), once when all are
    // written, and about as often while the attribute table is copied (once per
    // megabyte at most) or while the conversion waits for the table's copy that
    // ran beside the records. Returning false cancels the conversion: nothing of
    // the target is left behind.
    virtual bool advance(int done, int total) = 0;
    virtual int intervalMs() const { return kProgressIntervalMs; }
};

} // namespace korvel
