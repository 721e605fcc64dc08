#include "runtime/main_thread_queue.hpp"

#include <exception>
#include <utility>

namespace kestrune::runtime {

MainThreadQueue::MainThreadQueue(Wake wake) : wake_(std::move(wake)) {}

MainThreadQueue::~MainThreadQueue() {
    close();
}

bool MainThreadQueue::push(std::function<void()> work) {
    {
        std::unique_lock lock(mutex_);
        if (closed_) {
            lock.unlock();
            work = nullptr;
            return false;
        }
        queued_.push_back(std::move(work));
    }
    // Queued before close(): the work runs or is destroyed by close(). A wake-up that close() has already
    // stopped is not needed: nothing is left to run.
    std::lock_guard lock(wake_mutex_);
    if (wake_) {
        wake_();
    }
    return true;
}

void MainThreadQueue::run_queued(const std::function<void(std::string_view)>& failed) {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queued_);
    }
    while (!batch.empty()) {
        std::function<void()> work = std::move(batch.front());
        batch.pop_front();
        if (closed()) {
            continue;  // closed by an earlier piece of this batch: the rest goes unrun
        }
        try {
            work();
        } catch (const std::exception& error) {
            failed(error.what());
        } catch (...) {
            failed("unknown error");
        }
    }
}

void MainThreadQueue::close() {
    Wake stopped;
    {
        std::lock_guard lock(wake_mutex_);
        stopped.swap(wake_);
    }
    std::deque<std::function<void()>> unrun;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        unrun.swap(queued_);
    }
    unrun.clear();  // destroyed outside the lock: the work's owners may try to queue more, and are refused
}

bool MainThreadQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace kestrune::runtime
