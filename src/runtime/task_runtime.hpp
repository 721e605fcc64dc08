#pragma once
// The async runtime behind Shell::spawn and Shell::spawn_blocking: a small fixed pool of worker threads for
// tasks, and a thread of its own for each piece of blocking work, so a wait for the user never holds a
// worker. Plain standard C++; the portable shell (shell_core/portable_shell.hpp) owns one.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrune::runtime {

class TaskRuntime {
  public:
    explicit TaskRuntime(std::size_t workers);
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    // Queues a task for the workers. Once the runtime has stopped, the task is destroyed unrun.
    void spawn(std::function<void()> task);
    // Runs the work on a thread of its own. Once the runtime has stopped, the work is destroyed unrun.
    void spawn_blocking(std::function<void()> work);

    // Takes no more work, destroys queued tasks unrun, and waits until every running task and every piece
    // of blocking work has ended. Idempotent; must not be called from a thread of the runtime.
    void stop();
    // The same, but waits at most `limit`: false when work was still running then. Its threads are left
    // running, so the caller must end the process without destroying the runtime.
    bool stop_within(std::chrono::milliseconds limit);

  private:
    void work_loop();
    void finish_blocking(std::uint64_t id);
    static void run_guarded(std::function<void()>& work);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable work_ended_;  // a running task or a piece of blocking work has ended
    std::deque<std::function<void()>> queue_;
    bool stopped_ = false;
    std::size_t running_tasks_ = 0;
    std::vector<std::thread> workers_;
    std::uint64_t next_blocking_id_ = 0;
    std::map<std::uint64_t, std::thread> blocking_;  // running blocking work, by id
    std::vector<std::thread> finished_blocking_;     // ended, waiting to be joined
};

}  // namespace kestrune::runtime
