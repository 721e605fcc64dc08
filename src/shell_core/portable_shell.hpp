#pragma once
// What every backend's shell shares, written without GUI or system headers: the windows by label, the main
// thread's queue of work (woken by the backend's own hook), the task runtime, and the one order in which the
// work still pending ends once the event loop has ended. A backend's shell derives from it and adds its event
// loop's wake-up and whatever else that loop offers.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/log.hpp"
#include "platform/shell.hpp"
#include "platform/window.hpp"
#include "runtime/main_thread_queue.hpp"
#include "runtime/task_runtime.hpp"
#include "shell_core/window_registry.hpp"

namespace kestrune::shell_core {

// Two task workers are plenty: only the folder picker and the drag run as tasks, and a task only decodes its
// argument before the main thread takes the call over.
inline constexpr std::size_t kTaskWorkers = 2;
// How long the end of the process waits for background work that was answered when the loop ended.
inline constexpr std::chrono::seconds kShutdownLimit{5};
// Why main-thread work is refused once the loop has ended.
inline constexpr std::string_view kMainLoopEnded = "The application is closing";

class PortableShell : public platform::Shell {
  public:
    ~PortableShell() override;
    PortableShell(const PortableShell&) = delete;
    PortableShell& operator=(const PortableShell&) = delete;

    std::shared_ptr<platform::Window> find_window(std::string_view label) final;
    std::expected<void, std::string> run_on_main(std::function<void()> work) final;
    void spawn(std::function<void()> task) final;
    void spawn_blocking(std::function<void()> work) final;

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    // Main thread. A window is listed from its creation until it goes.
    void add_window(std::shared_ptr<platform::Window> window);
    void remove_window(const platform::Window* window);

    // Main thread, once the loop has ended: refuses further main-thread work and destroys the work still
    // queued, unrun. Idempotent.
    void close_main_queue();

    // Main thread, once the event loop has ended: ends the work still pending, in this order. The main queue
    // is closed, so what is still queued is destroyed unrun and whatever asks for the main thread from then
    // on is refused. The backend's `cancellers` then run in turn, each answering what it holds open (a
    // picker, a drag) as cancelled, so the tasks that waited for it tidy up and end. Last, the runtime's
    // tasks and blocking work get `limit` to end. False when work still runs after that: its threads are
    // left running, and the caller must end the process at once without destroying the shell.
    bool end_pending_work(std::span<const std::function<void()>> cancellers, platform::Log& log,
                          std::chrono::milliseconds limit = kShutdownLimit);

  protected:
    using Wake = runtime::MainThreadQueue::Wake;
    using FailureReport = std::function<void(std::string_view)>;

    // Constructed on the thread that runs the backend's event loop: that thread is the main thread. `wake`
    // (called from any thread, never after close_main_queue) makes the loop call run_main_queue; `report`
    // hears what main-thread work that threw said.
    PortableShell(Wake wake, FailureReport report);

    // Main thread, once woken: runs the work queued so far.
    void run_main_queue();
    const WindowRegistry& windows() const { return windows_; }
    // The queue itself, for a thread that may outlive the shell: once closed it refuses every piece of work
    // and wakes nothing.
    std::shared_ptr<runtime::MainThreadQueue> main_queue() const { return queue_; }

  private:
    std::thread::id main_thread_;
    WindowRegistry windows_;  // main thread only
    FailureReport report_;
    std::shared_ptr<runtime::MainThreadQueue> queue_;
    runtime::TaskRuntime runtime_;
};

}  // namespace kestrune::shell_core
