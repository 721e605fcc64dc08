#pragma once
// Somewhere to run jobs one at a time, in the order they were posted. The library worker is the real one;
// tests run the jobs by hand.

#include <functional>

namespace kestrune::runtime {

class WorkQueue {
  public:
    using Job = std::function<void()>;

    virtual ~WorkQueue() = default;
    // Queues the job behind every job posted before it. False, with the job destroyed unrun, once the queue
    // has stopped taking work.
    virtual bool post(Job job) = 0;
};

}  // namespace kestrune::runtime
