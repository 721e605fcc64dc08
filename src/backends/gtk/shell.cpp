#include "backends/gtk/shell.hpp"

#include <algorithm>
#include <exception>
#include <iostream>

namespace kestrune::gtk {

namespace {

// Two task workers are plenty: only the folder picker and the drag run as tasks, and both mostly wait.
constexpr std::size_t kTaskWorkers = 2;
constexpr std::string_view kMainLoopEnded = "The application is closing";

}  // namespace

struct GtkShell::QueuedWork {
    GtkShell* shell;
    GSource* source;
    std::function<void()> work;
};

GtkShell::GtkShell() : main_thread_(std::this_thread::get_id()), runtime_(kTaskWorkers) {}

GtkShell::~GtkShell() {
    close_main_queue();
    stop_runtime();
}

std::shared_ptr<platform::Window> GtkShell::find_window(std::string_view label) {
    const auto found =
        std::ranges::find_if(windows_, [&](const auto& window) { return window->label() == label; });
    return found == windows_.end() ? nullptr : *found;
}

void GtkShell::add_window(std::shared_ptr<WebWindow> window) {
    windows_.push_back(std::move(window));
}

void GtkShell::remove_window(const WebWindow* window) {
    std::erase_if(windows_, [&](const auto& listed) { return listed.get() == window; });
}

std::shared_ptr<WebWindow> GtkShell::window_of(const WebKitWebView* web_view) const {
    if (web_view == nullptr) {
        return nullptr;
    }
    const auto found =
        std::ranges::find_if(windows_, [&](const auto& window) { return window->web_view() == web_view; });
    return found == windows_.end() ? nullptr : *found;
}

// Work always goes through an idle source of its own rather than g_main_context_invoke: invoke runs the work
// at once on the calling thread whenever that thread can acquire the default context (any thread, between
// two iterations of the loop, or after it has ended), and work for the main thread must run there only.
std::expected<void, std::string> GtkShell::run_on_main(std::function<void()> work) {
    std::unique_lock lock(queue_mutex_);
    if (queue_closed_) {
        lock.unlock();
        work = nullptr;  // destroyed unrun, outside the lock
        return std::unexpected(std::string(kMainLoopEnded));
    }
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    auto* queued = new QueuedWork{this, source, std::move(work)};
    g_source_set_callback(source, &GtkShell::run_queued, queued, &GtkShell::destroy_queued);
    queued_.insert(source);
    g_source_attach(source, nullptr);  // the default context: the loop of the main thread
    g_source_unref(source);            // the context keeps the source until it has run or is destroyed
    return {};
}

gboolean GtkShell::run_queued(gpointer data) {
    auto* queued = static_cast<QueuedWork*>(data);
    {
        std::lock_guard lock(queued->shell->queue_mutex_);
        queued->shell->queued_.erase(queued->source);
    }
    std::function<void()> work = std::move(queued->work);
    queued->work = nullptr;
    try {
        work();
    } catch (const std::exception& error) {
        std::cerr << "kestrune: work on the main thread failed: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "kestrune: work on the main thread failed\n";
    }
    return G_SOURCE_REMOVE;
}

void GtkShell::destroy_queued(gpointer data) {
    delete static_cast<QueuedWork*>(data);
}

void GtkShell::close_main_queue() {
    std::set<GSource*> unrun;
    {
        std::lock_guard lock(queue_mutex_);
        queue_closed_ = true;
        unrun.swap(queued_);
    }
    // Destroying a source releases its work without running it; whatever that work owned (a promise, a
    // reply slot) lets its waiting side know. Sources are destroyed outside the lock: their work may try
    // to queue more and is refused.
    for (GSource* source : unrun) {
        g_source_destroy(source);
    }
}

void GtkShell::stop_runtime() {
    runtime_.stop();
}

bool GtkShell::stop_runtime_within(std::chrono::milliseconds limit) {
    return runtime_.stop_within(limit);
}

void GtkShell::spawn(std::function<void()> task) {
    runtime_.spawn(std::move(task));
}

void GtkShell::spawn_blocking(std::function<void()> work) {
    runtime_.spawn_blocking(std::move(work));
}

}  // namespace kestrune::gtk
