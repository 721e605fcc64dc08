#pragma once
// A library worker whose jobs the test runs by hand, one at a time in the order posted, on the test's thread.

#include <cstddef>
#include <deque>
#include <mutex>

#include "runtime/work_queue.hpp"

namespace kestrune::fakes {

class FakeWorkQueue final : public runtime::WorkQueue {
  public:
    bool post(Job job) override {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return false;
        }
        jobs_.push_back(std::move(job));
        return true;
    }

    // Runs the oldest job; false when none is queued.
    bool run_next() {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                return false;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        return true;
    }
    void run_all() {
        while (run_next()) {
        }
    }
    // Takes no more jobs and destroys the queued ones unrun, as a closing application does.
    void stop() {
        std::deque<Job> dropped;
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            dropped.swap(jobs_);
        }
    }
    std::size_t queued() const {
        std::lock_guard lock(mutex_);
        return jobs_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::deque<Job> jobs_;
    bool stopped_ = false;
};

}  // namespace kestrune::fakes
