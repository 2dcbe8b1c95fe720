/*
 * Turns the given paths into rows on a worker thread and hands them over through a queue. run()
 * makes each path absolute, expands folders, and passes each file through ReadSet to found(),
 * which drops known keys and queues the rest until take() empties the queue. The mutex guards that
 * queue alone: the keys are the worker's own once it runs, and the folder messages are to be read
 * after finished().
 */
#include "batch/BatchListing.h"

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <utility>

#include "batch/BatchPlan.h"
#include "platform/NativeText.h"
#include "shapefile/PathExtension.h"

namespace korvel {

namespace {

QString UnrepresentableName() {
    return QStringLiteral("名前に、このシステムの文字コードで表せない文字が含まれているため、扱えません");
}

} // namespace

BatchSet ReadSet(const QString& shown) {
    BatchSet set;
    set.shown = QDir::toNativeSeparators(shown);
    if (!IsFaithfulFileName(shown)) {
        // No file name can be made from this text, so the shown name itself serves as the key and
        // duplicates are still caught.
        set.key = ToUtf8(shown);
        set.problem = UnrepresentableName();
        return set;
    }
    const std::string name = ToFileName(shown);
    set.key = batch::SetKey(ChosenBaseName(name));
    std::string error;
    const std::optional<std::string> base = batch::SourceBase(name, error);
    if (!base) {
        // The row names the file already: the reason alone.
        const std::string prefix = name + ": ";
        set.problem = FromUtf8(error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error);
        return set;
    }
    set.base = *base;
    const batch::Inspection inspection = batch::Inspect(set.base);
    if (!inspection.opened) {
        set.problem = QStringLiteral("開けません") +
                      (inspection.reason.empty() ? QString() : u'。' + FromUtf8(inspection.reason));
        return set;
    }
    set.opened = true;
    set.sourceType = FromUtf8(inspection.type);
    set.records = inspection.recordCount;
    set.size = inspection.size;
    set.problem = FromUtf8(inspection.problem);
    for (const std::string& target : inspection.targets)
        set.targets << FromUtf8(target);
    // Only when the inspection gave no reason of its own, which would say more.
    if (set.targets.isEmpty() && set.problem.isEmpty())
        set.problem = QStringLiteral("変換先のタイプがありません");
    return set;
}

BatchListing::BatchListing(QStringList paths, bool subfolders, std::set<std::string> known, QObject* parent)
    : QObject(parent), paths_(std::move(paths)), subfolders_(subfolders), known_(std::move(known)) {}

BatchListing::~BatchListing() {
    stop();
    // Destroying a joinable std::thread ends the process; one that was never started is not
    // joinable.
    if (thread_.joinable())
        thread_.join();
}

void BatchListing::start() {
    thread_ = std::thread([this] { run(); });
}

std::vector<BatchSet> BatchListing::take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(waiting_, {});
}

void BatchListing::found(BatchSet set) {
    if (!known_.insert(set.key).second)
        return;
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        first = waiting_.empty();
        waiting_.push_back(std::move(set));
    }
    // Sent after the lock is released, so a directly connected slot may call take() without
    // deadlock. Three sets found before a take give one ready().
    if (first)
        emit ready();
}

void BatchListing::run() {
    for (const QString& given : paths_) {
        if (stopped())
            break;
        // A full name, as the dialogs give: rows and targets do not depend on the
        // working directory.
        const QString path = QDir::current().absoluteFilePath(given);
        if (!IsFaithfulFileName(path) || !QFileInfo(path).isDir()) {
            found(ReadSet(path));
            continue;
        }
        std::string error;
        const std::vector<std::string> files = batch::ShapeFilesIn(ToFileName(path), subfolders_, error);
        // A folder that failed to read also yields no files, but counts as unreadable, not empty.
        if (files.empty() && error.empty())
            empty_ << QDir::toNativeSeparators(path); // for a message: as the system writes it
        if (!error.empty() && unreadable_.isEmpty())
            unreadable_ = FromUtf8(error);
        for (const std::string& file : files) {
            // Leaves this folder only; the check in the outer loop then ends the listing, and
            // finished() is still sent.
            if (stopped())
                break;
            found(ReadSet(FromFileName(file)));
        }
    }
    emit finished();
}

} // namespace korvel
