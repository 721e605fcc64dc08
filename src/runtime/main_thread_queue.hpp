#pragma once
// Work queued for the main thread from any thread, for a backend whose event loop has no queue of its own for
// foreign work. The backend supplies the wake-up: after each piece of work is queued, the queue calls it so
// that the main thread comes round to run_queued.

#include <deque>
#include <functional>
#include <mutex>
#include <string_view>

namespace kestrune::runtime {

class MainThreadQueue {
  public:
    // Tells the main thread, from whichever thread queued the work, that run_queued has work to run. Called
    // after every piece of work accepted, and never once close() has returned.
    using Wake = std::function<void()>;

    explicit MainThreadQueue(Wake wake);
    // Closes the queue: the work still queued is destroyed unrun, and what it owned may try to queue more.
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // False once the queue is closed; the work is then destroyed unrun, outside the lock, and nothing wakes.
    bool push(std::function<void()> work);
    // Main thread: runs the work queued so far, in order, each outside the lock; work queued while this runs
    // waits for the next call. A piece of work that throws is reported to `failed` and the rest still runs.
    void run_queued(const std::function<void(std::string_view)>& failed);
    // Refuses further work, stops the wake-ups (none is under way once this returns, so what the wake-up
    // reaches may go) and destroys what is still queued, unrun: whatever it owned lets its waiting side
    // know. Idempotent.
    void close();
    bool closed() const;

  private:
    mutable std::mutex mutex_;
    bool closed_ = false;
    std::deque<std::function<void()>> queued_;

    std::mutex wake_mutex_;  // held while waking, so that close() waits for a wake-up under way
    Wake wake_;              // empty once closed; guarded by wake_mutex_
};

}  // namespace kestrune::runtime
