/*
 * Hands jobs to one worker thread through a single mutex-guarded slot, which stays filled until
 * the job returns.
 */
#include "io/TransferThread.h"

#include <utility>

namespace korvel {

TransferThread::TransferThread() : thread_([this] { run(); }) {}

TransferThread::~TransferThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void TransferThread::start(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
    }
    changed_.notify_all();
}

void TransferThread::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
}

void TransferThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || job_; });
        // When stopping_ is set with a job still in the slot, that job runs first.
        if (!job_)
            return;
        lock.unlock();
        job_();
        lock.lock();
        // Emptied only after the call, since wait() takes an empty slot for a finished job.
        job_ = nullptr;
        changed_.notify_all();
    }
}

} // namespace korvel
