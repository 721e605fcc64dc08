#pragma once
// The event loop, the main thread and the async runtime.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/window.hpp"

namespace kestrune::platform {

class Shell {
  public:
    virtual ~Shell() = default;
    // Main thread only.
    virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;
    // Queues work for the main thread; a failure text once the loop no longer takes work. Work that is
    // accepted may still be dropped unrun when the loop ends; it is destroyed then, never half run.
    virtual std::expected<void, std::string> run_on_main(std::function<void()> work) = 0;
    // A detached task on the runtime's worker threads. A task still queued when the runtime stops is
    // destroyed unrun.
    virtual void spawn(std::function<void()> task) = 0;
    // Work on a thread of its own, kept apart from the task workers and started at once: work that may block
    // for long, or that must still run when the runtime stops right after it was handed over (stopping waits
    // for it). Once the runtime has stopped, the work is destroyed unrun.
    virtual void spawn_blocking(std::function<void()> work) = 0;
};

}  // namespace kestrune::platform
