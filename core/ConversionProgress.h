#pragma once

namespace korvel {

// How far a conversion has come, for a progress display, and the way to stop it.
class ConversionProgress {
public:
    virtual ~ConversionProgress() = default;
    // Records written so far of the source's count. Called about every
    // kProgressIntervalMs while records are converted, once when all are written,
    // and about as often while the attribute table is copied. Returning false
    // cancels the conversion: nothing of the target is left behind.
    virtual bool advance(int done, int total) = 0;
};

// Milliseconds between two calls of ConversionProgress::advance.
inline constexpr int kProgressIntervalMs = 100;

} // namespace korvel
