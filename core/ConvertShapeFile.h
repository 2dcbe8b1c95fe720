#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ConversionProgress.h"
#include "RunLog.h"

namespace korvel {

// The run log's last line when every record of the source came through; scripts
// and the batch look for it.
inline constexpr char kDoneLine[] = "正常終了";

// Writes the source's records, retyped to TargetShapeType, as a new shape file pair
// named by `targetBase`, then copies the source's attribute table beside it, with
// its coordinate system (.prj) and code page (.cpg) files when the source has them.
// Expected problems end in a run-log line. A failure of the attribute copy throws
// std::system_error carrying the failing call's errno.
void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log);

// The same, reporting its progress to `progress` (may be null), which can cancel it.
// A cancelled conversion leaves no files and ends with a run-log line saying so.
void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log,
                      ConversionProgress* progress);

struct KeptSource;
class SetTransaction;
// The same, right after a look at the source that kept it open (LookAtSource with
// keepOpen): where the set's .shp and .shx are still the files the look opened,
// the conversion reads those instead of opening the set again; otherwise it opens
// the set as above. The kept source is closed by the conversion either way.
void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log,
                      ConversionProgress* progress, const std::shared_ptr<KeptSource>& kept);

// Conversions of small sets whose commits are shared: the new files of several
// sets of one folder are synced together and committed at once, each set still all
// or nothing (GroupCommit). A conversion handed a group ends, when it would have
// committed, with its set waiting in the group instead; the last lines of its run
// log (正常終了, or why the commit failed) are appended when the group commits. The
// run logs must live until then.
//
// The group commits by itself when it is full (kLargest sets), before a set of
// another folder joins it, once its first set waited kLongestWait (checked as a
// set joins and as the next conversion starts), and before a
// large set is converted (which commits on its own). The caller commits it at the
// end of its batch and when told to stop; the destructor commits what is left.
class ConversionGroup {
public:
    static constexpr std::size_t kLargest = 50;
    // Sets of more records than this, or with tables copied alongside the records,
    // commit on their own: their syncs are long enough to need no company.
    static constexpr int kLargestRecordCount = 10000;
    static constexpr std::chrono::milliseconds kLongestWait{1000};

    ConversionGroup();
    ~ConversionGroup();
    ConversionGroup(const ConversionGroup&) = delete;
    ConversionGroup& operator=(const ConversionGroup&) = delete;

    // Commits the sets waiting, together.
    void commit();
    bool empty() const { return waiting_.empty(); }
    // Whether the set whose conversion was given `log` waits here for its commit.
    bool holds(const RunLog& log) const;

    struct Waiting;
    class Finisher;

private:
    friend void ConvertShapeFile(const std::string&, const std::string&, RunLog&, ConversionProgress*,
                                 const std::shared_ptr<KeptSource>&, ConversionGroup*);
    void add(std::unique_ptr<Waiting> set);
    // Commits the sets waiting once the first of them waited kLongestWait.
    void commitIfDue();
    // A large set committed on its own: its earlier files' backups are removed on a
    // thread of their own while the next set converts, the set's lock held until
    // then (the destructor waits for them).
    void finishLater(std::unique_ptr<SetTransaction> files);

    std::vector<std::unique_ptr<Waiting>> waiting_;
    std::chrono::steady_clock::time_point firstAdded_;
    std::unique_ptr<Finisher> finisher_;
};

// The same as above, with the commit shared through `group` (may be null: the set
// commits on its own).
void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log,
                      ConversionProgress* progress, const std::shared_ptr<KeptSource>& kept, ConversionGroup* group);

// How a conversion ended, by the last line of its run log.
enum class ConversionEnd {
    Done,      // 正常終了
    DoneNoted, // written, with records it could not carry made empty ("終了: ...")
    Cancelled, // stopped before its commit: the earlier target is as it was
    Failed,    // anything else: a failure line
};
ConversionEnd EndOf(const std::vector<std::string>& log);

} // namespace korvel
