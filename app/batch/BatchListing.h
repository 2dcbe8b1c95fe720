#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch/BatchModel.h"

namespace korvel {

// Lists the sets that files and folders name, on a thread of its own: a file its
// set (whatever its extension), a folder the shape files in it (and below it with
// `subfolders`). Each set is read as 参照 reads it (type, records, size, and why
// it cannot be converted), touching nothing the window or a conversion uses.
// The sets found come in order, a few at a time: take() them when ready() comes.
// A set whose key is in `known`, or was found before, is left out.
class BatchListing final : public QObject {
    Q_OBJECT

public:
    BatchListing(QStringList paths, bool subfolders, std::set<std::string> known, QObject* parent = nullptr);
    // Stops the listing and waits for its thread.
    ~BatchListing() override;

    void start();
    // The thread stops after the set it reads; finished() follows.
    void stop() { stopped_.store(true); }
    bool stopped() const { return stopped_.load(); }

    // The sets found since the last take, in order.
    std::vector<BatchSet> take();
    // After finished(): the first folder that could not be read (its message),
    // and the folders given that hold no shape file.
    const QString& unreadable() const { return unreadable_; }
    const QStringList& empty() const { return empty_; }

signals:
    // Sets are waiting to be taken (sent once until they are).
    void ready();
    void finished();

private:
    void run();
    void found(BatchSet set);

    QStringList paths_;
    bool subfolders_;
    std::set<std::string> known_;
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::vector<BatchSet> waiting_;
    QString unreadable_;
    QStringList empty_;
    std::thread thread_;
};

// One set as the list shows it: `shown` is a full name.
BatchSet ReadSet(const QString& shown);

} // namespace korvel
