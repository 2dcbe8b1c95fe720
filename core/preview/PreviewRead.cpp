/*
 * Reads a set in one or two passes and hands its records to a PreviewSink on the calling thread.
 * The set is recovered and opened first, then the sink gets the facts known without records, then
 * an optional sparse sample, then the records in index order. Failure and early stops are told
 * through the result, with whatever facts were gathered by then.
 */
#include "preview/PreviewRead.h"

#include "ShapeTypes.h"
#include "commit/SetRecovery.h"
#include "shapefile/PathExtension.h"
#include "shapefile/ShapeReader.h"
#include "shapefile/ShapeSet.h"
#include "text/FailureReason.h"

namespace korvel {

PreviewReadResult ReadForPreview(const std::string& baseName, PreviewSink& sink, const PreviewReadOptions& options) {
    PreviewReadResult result;
    if (const auto refusal = RecoverSet(SetBaseName(baseName))) {
        result.failure = {"..cannot open " + baseName,
                          RecoveryRefusalReason(*refusal, ShapeSet::Target(baseName).shapeFile)};
        return result;
    }
    const ShapeSet set = ShapeSet::Source(baseName);
    ShapeReader source(set);
    if (!source.isOpen()) {
        result.failure = {"..cannot open " + baseName};
        if (const auto& reason = source.failureReason())
            result.failure.push_back(*reason);
        return result;
    }
    result.opened = true;
    SetFacts& facts = result.facts;
    // This assigns the whole struct, so the header's values must be filled in after it.
    facts = SidecarFacts(set);
    facts.shapeType = source.shapeType();
    facts.recordCount = source.recordCount();
    source.bounds(facts.lower, facts.upper);
    sink.opened(facts);

    // Only X and Y are drawn: one reused record object serves every read.
    source.useFastReads();
    auto stopped = [&] { return options.stop && options.stop->load(std::memory_order_relaxed); };
    const int count = facts.recordCount;
    // Sampling pays only for larger sets: with 4096 samples, one of 8192 records goes straight to
    // the full pass.
    if (options.samples > 0 && count > options.samples * 2) {
        for (int k = 0; k < options.samples; ++k) {
            if (stopped()) {
                result.stopped = true;
                return result;
            }
            // With 10000 records and 4096 samples, k = 1 gives index 2 and k = 4095 gives 9997.
            // The product can exceed an int, hence long long.
            const int index = static_cast<int>(static_cast<long long>(k) * count / options.samples);
            // Unreadable records are passed over uncounted here, because the full pass meets them
            // again.
            if (const ShapeObject record = source.read(index)) {
                if (!sink.record(index, *record, true)) {
                    result.stopped = true;
                    return result;
                }
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        // The stop flag is looked at once in 256 records, starting with the first.
        if ((i & 255) == 0 && stopped()) {
            result.stopped = true;
            return result;
        }
        const ShapeObject record = source.read(i);
        if (!record) {
            ++facts.unreadableRecords;
            continue;
        }
        if (record->nSHPType == SHPT_NULL)
            ++facts.nullRecords;
        else if (record->nVertices == 0)
            ++facts.emptyRecords;
        // Null and empty records reach the sink too, after being counted.
        if (!sink.record(i, *record, false)) {
            result.stopped = true;
            return result;
        }
    }
    facts.recordsCounted = true;
    return result;
}

} // namespace korvel
