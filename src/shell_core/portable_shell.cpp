/*
 * Work reaches the main thread through a shared queue that run_on_main fills and run_main_queue
 * drains, while tasks and blocking work go to the runtime. Both ways of shutting down close the
 * queue before they wait for the runtime's threads.
 */
#include "shell_core/portable_shell.hpp"

#include <iostream>
#include <utility>

namespace kestrune::shell_core {

PortableShell::PortableShell(Wake wake, FailureReport report)
    : main_thread_(std::this_thread::get_id()),
      report_(std::move(report)),
      queue_(std::make_shared<runtime::MainThreadQueue>(std::move(wake))),
      runtime_(kTaskWorkers) {}

PortableShell::~PortableShell() {
    // Closed first, so that a task still running while stop() waits is refused by run_on_main
    // instead of queuing work no loop will run.
    close_main_queue();
    runtime_.stop();
}

std::shared_ptr<platform::Window> PortableShell::find_window(std::string_view label) {
    return windows_.find(label);
}

void PortableShell::add_window(std::shared_ptr<platform::Window> window) {
    windows_.add(std::move(window));
}

void PortableShell::remove_window(const platform::Window* window) {
    windows_.remove(window);
}

std::expected<void, std::string> PortableShell::run_on_main(std::function<void()> work) {
    if (!queue_->push(std::move(work))) {
        return std::unexpected(std::string(kMainLoopEnded));
    }
    return {};
}

void PortableShell::run_main_queue() {
    queue_->run_queued(report_);
}

void PortableShell::spawn(std::function<void()> task) {
    runtime_.spawn(std::move(task));
}

void PortableShell::spawn_blocking(std::function<void()> work) {
    runtime_.spawn_blocking(std::move(work));
}

void PortableShell::close_main_queue() {
    queue_->close();
}

bool PortableShell::end_pending_work(std::span<const std::function<void()>> cancellers, platform::Log& log,
                                     std::chrono::milliseconds limit) {
    close_main_queue();
    // The cancellers come before the wait: a task held up by an unanswered picker could otherwise
    // use up the whole limit.
    for (const auto& cancel : cancellers) {
        cancel();
    }
    if (!runtime_.stop_within(limit)) {
        log.debug("background work still runs after the time allowed; ending without it");
        std::cerr.flush();  // the process ends next without unwinding
        return false;
    }
    log.debug("the background tasks have ended");
    return true;
}

}  // namespace kestrune::shell_core
