#include "commit/SetTransaction.h"

#include <algorithm>

#include "commit/FileSteps.h"
#include "commit/SetRecovery.h"
#include "shapefile/SetExtensions.h"

namespace korvel {

SetTransaction::SetTransaction(const ShapeSet& target) : names_(target.layer), folder_(names_.folder()) {
    Unavailable why;
    lock_ = os::FileLock::TryAcquire(names_.lockFile(), SetPermissionBits(names_), why.busy, why.error);
    if (!lock_) {
        // The file refused: a lock file that is there (another user's, a link in its
        // place), else the target, whose folder is what refused a new file.
        why.file = os::NameTaken(names_.lockFile()) ? names_.lockFile() : target.shapeFile;
        unavailable_ = why;
        return;
    }
    // A journal that cannot be carried out keeps the files it names as they are:
    // writing over the set now could lose them.
    std::optional<std::string> inTheWay;
    if (auto refusal = RecoverHeldSet(names_, &inTheWay)) {
        lock_.reset();
        unavailable_ = Unavailable{false, {}, names_.journalFile(), std::move(refusal)};
        return;
    }
    // What the recovery left under a working name is not a dead run's file: the new
    // files are never made over it, nor through it. (A backup's name in the way is
    // refused by its own step: a second name never replaces one, and a move does
    // not go over a folder.)
    if (inTheWay) {
        lock_.reset();
        unavailable_ = Unavailable{false, std::make_error_code(std::errc::file_exists), *inTheWay, std::nullopt};
    }
}

SetTransaction::~SetTransaction() {
    removeBackups();
    if (committed_ || !lock_)
        return;
    for (const std::string& e : kSetExtensions)
        os::RemoveFile(temporaryFile(e));
    for (const std::string& e : sidecars_)
        os::RemoveFile(temporaryFile(e));
}

bool SetTransaction::hadEarlierSet() const {
    std::vector<std::string> extensions = kSetExtensions;
    for (const std::string& e : OtherCaseExtensions(finalFile("")))
        if (std::find(kSetExtensions.begin(), kSetExtensions.end(), LowerCaseExtension(e)) != kSetExtensions.end())
            extensions.push_back(e);
    return std::any_of(extensions.begin(), extensions.end(),
                       [this](const std::string& e) { return os::KindOf(finalFile(e)) == os::FileKind::Regular; });
}

void SetTransaction::addSidecar(const std::string& extension) {
    if (std::find(sidecars_.begin(), sidecars_.end(), extension) == sidecars_.end())
        sidecars_.push_back(extension);
}

std::vector<std::string> SetTransaction::commitOrder() const {
    // Sidecars and the attribute file first, the geometry file last: a reader that
    // opens the layer while it is replaced finds the new .shp only once all is there.
    std::vector<std::string> order = sidecars_;
    order.insert(order.end(), {".dbf", ".shx", ".shp"});
    return order;
}

void SetTransaction::committed(const std::optional<CommitFailure>& failure) {
    // A commit the journal still has to put right keeps the new files it names for
    // the next run that plays it back.
    if (!failure || failure->outcome != CommitFailure::Outcome::EarlierKept)
        committed_ = true;
}

std::optional<CommitFailure> SetTransaction::commit() {
    auto failure = CommitSet(names_, commitOrder());
    committed(failure);
    return failure;
}

std::optional<CommitFailure> SetTransaction::commitLeavingBackups() {
    auto failure = CommitSet(names_, commitOrder(), &backups_);
    committed(failure);
    return failure;
}

void SetTransaction::removeBackups() {
    for (const std::string& backup : backups_)
        steps::Remove(backup); // one left is swept by the next touch
    backups_.clear();
}

} // namespace korvel
