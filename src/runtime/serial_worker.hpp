#pragma once
// One thread that runs jobs one at a time, in the order they were posted: the library worker, where saving
// and staging write their files so the main thread never waits for the disk.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "runtime/work_queue.hpp"

namespace kestrune::runtime {

class SerialWorker final : public WorkQueue {
  public:
    SerialWorker();
    // Stops and waits for the job under way, however long it takes.
    ~SerialWorker() override;
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    bool post(Job job) override;

    // Takes no more work and destroys the queued jobs unrun; the job under way is left to finish (a file
    // being written is completed, or removed by its own failure path). Waits at most `bound` for it and says
    // whether the worker is idle. Idempotent; must not be called from the worker itself.
    bool stop(std::chrono::milliseconds bound);

  private:
    void work_loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    bool stopped_ = false;
    bool busy_ = false;
    std::thread thread_;
};

}  // namespace kestrune::runtime
