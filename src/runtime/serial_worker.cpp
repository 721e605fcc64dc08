/*
 * Runs posted jobs on one thread, which takes them from the front of a queue. One mutex guards the
 * queue and both flags, and is released while a job runs or is destroyed, so a job may itself post
 * more. Stopping empties the queue, which lets the loop return.
 */
#include "runtime/serial_worker.hpp"

#include <exception>
#include <iostream>
#include <utility>

namespace kestrune::runtime {

// The thread is the last member declared, so the mutex, conditions and flags exist before
// work_loop uses them.
SerialWorker::SerialWorker() : thread_([this] { work_loop(); }) {}

SerialWorker::~SerialWorker() {
    std::deque<Job> unrun;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        unrun.swap(queue_);
    }
    wake_.notify_all();
    unrun.clear();  // outside the lock: a job's captures may answer a page as they go
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool SerialWorker::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            queue_.push_back(std::move(job));
            wake_.notify_one();
            return true;
        }
    }
    job = nullptr;  // destroyed unrun, outside the lock
    return false;
}

bool SerialWorker::stop(std::chrono::milliseconds bound) {
    std::deque<Job> unrun;
    std::unique_lock lock(mutex_);
    stopped_ = true;
    unrun.swap(queue_);
    wake_.notify_all();
    // Waiting releases the mutex, which the worker needs to clear busy_. With a bound of 100 ms
    // and a job needing 300 ms, this gives false and the job runs on.
    const bool idle = idle_.wait_for(lock, bound, [this] { return !busy_; });
    lock.unlock();
    unrun.clear();
    return idle;
}

void SerialWorker::work_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
        if (queue_.empty()) {
            return;  // stopped with nothing left
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, so stop() cannot find the job neither queued nor
        // busy.
        busy_ = true;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& error) {
            std::cerr << "kestrune: a library job failed: " << error.what() << '\n';
        } catch (...) {
            std::cerr << "kestrune: a library job failed\n";
        }
        job = nullptr;  // its captures go before the worker counts as idle
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
}

}  // namespace kestrune::runtime
