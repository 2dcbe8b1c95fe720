#pragma once

#include <shapefil.h>

#include <atomic>
#include <string>
#include <vector>

#include "preview/SetFacts.h"

namespace korvel {

// What the reading of a set for its preview hands on, on the reading thread.
class PreviewSink {
public:
    virtual ~PreviewSink() = default;
    // The set is open: its sidecars and header are known, its records not yet.
    virtual void opened(const SetFacts& facts) { (void)facts; }
    // A record read; `sample` when it comes from the first, sparse pass over the
    // set, which a full pass follows. False stops the reading.
    virtual bool record(int index, const SHPObject& record, bool sample) = 0;
};

struct PreviewReadResult {
    bool opened = false;
    // Why not: "..cannot open " with the base name, then the reason when known,
    // as 参照 writes them in the run log.
    std::vector<std::string> failure;
    bool stopped = false; // by the sink, or by `stop`
    SetFacts facts;       // counted when the full pass went to the end
};

struct PreviewReadOptions {
    // Records read first, spread evenly over the set, so that a large set shows
    // its whole extent at once (0: none).
    int samples = 4096;
    // Checked between records.
    const std::atomic<bool>* stop = nullptr;
};

// Reads a set for its preview as 参照 opens it: a run that died in its commit is
// played back first, a commit under way is waited for (a few seconds) or the set
// is refused. Nothing is written; the set is closed on return.
PreviewReadResult ReadForPreview(const std::string& baseName, PreviewSink& sink,
                                 const PreviewReadOptions& options = {});

} // namespace korvel
