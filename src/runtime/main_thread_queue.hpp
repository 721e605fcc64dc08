#pragma once
// Work queued for the main thread from any thread, for a backend whose event loop has no queue of its own for
// foreign work. The queue decides nothing about waking the main thread: its owner does that after each push.

#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>

namespace kestrune::runtime {

class MainThreadQueue {
  public:
    // False once the queue is closed; the work is then destroyed unrun, outside the lock.
    bool push(std::function<void()> work);
    // Main thread: runs the work queued so far, in order, each outside the lock; work queued while this runs
    // waits for the next call. A piece of work that throws is reported to `failed` and the rest still runs.
    void run_queued(const std::function<void(std::string_view)>& failed);
    // Refuses further work and destroys what is still queued, unrun (whatever it owned lets its waiting side
    // know). Idempotent.
    void close();
    bool closed() const;

  private:
    mutable std::mutex mutex_;
    bool closed_ = false;
    std::deque<std::function<void()>> queued_;
};

}  // namespace kestrune::runtime
