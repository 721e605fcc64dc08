#pragma once
// Records the replies sent through reply slots, from any thread, so a test can check that every call got
// exactly one reply and read what it was.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "base/call.hpp"

namespace kestrune::fakes {

class ReplyLog {
  public:
    // A slot whose replies land in this log. The log must outlive every slot it hands out.
    base::ReplySlot slot() {
        return base::ReplySlot([this](base::Reply reply) {
            std::lock_guard lock(mutex_);
            replies_.push_back(std::move(reply));
            arrived_.notify_all();
        });
    }

    std::vector<base::Reply> replies() const {
        std::lock_guard lock(mutex_);
        return replies_;
    }

    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return replies_.size();
    }

    // Waits until `count` replies have arrived; false if they have not after a long guard time (a hang).
    bool wait_for(std::size_t count, std::chrono::seconds guard = std::chrono::seconds(60)) const {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, guard, [&] { return replies_.size() >= count; });
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<base::Reply> replies_;
};

}  // namespace kestrune::fakes
