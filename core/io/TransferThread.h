#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace korvel {

// A thread that carries out one job at a time for its owner: the owner starts a
// job, goes on with its own work, and waits for the job before it starts the next
// one or touches what the job touches. Used to move a file's system reads and
// writes off the thread that converts records.
class TransferThread {
public:
    // Throws std::system_error when no thread can be started.
    TransferThread();
    // Waits for a running job, then ends the thread.
    ~TransferThread();
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    // Only while no job runs (after wait()).
    void start(std::function<void()> job);
    // Returns once the last job started has ended.
    void wait();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool stopping_ = false;
    // Last, so that everything the thread uses exists before it starts.
    std::thread thread_;
};

} // namespace korvel
