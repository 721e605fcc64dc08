#pragma once
// The shell on GTK: the windows by label, work queued for the main loop, and the async runtime.

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <webkit2/webkit2.h>

#include "backends/gtk/window.hpp"
#include "platform/platform.hpp"
#include "runtime/task_runtime.hpp"

namespace kestrune::gtk {

class GtkShell final : public platform::Shell {
  public:
    // Constructed on the thread that runs the GTK main loop; that thread is the main thread.
    GtkShell();
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    std::shared_ptr<platform::Window> find_window(std::string_view label) override;
    std::expected<void, std::string> run_on_main(std::function<void()> work) override;
    void spawn(std::function<void()> task) override;
    void spawn_blocking(std::function<void()> work) override;

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    // Main thread. A window is listed from its creation until its widgets are destroyed.
    void add_window(std::shared_ptr<WebWindow> window);
    void remove_window(const WebWindow* window);
    std::shared_ptr<WebWindow> window_of(const WebKitWebView* web_view) const;

    // Main thread, once the loop has ended: refuses further main-thread work and destroys the work still
    // queued, unrun. Then waits for the runtime's tasks and blocking work to end (call stop_runtime after
    // anything that could keep them waiting has been let go).
    void close_main_queue();
    void stop_runtime();
    // The same, waiting at most `limit`: false when work still runs then (see TaskRuntime::stop_within).
    bool stop_runtime_within(std::chrono::milliseconds limit);

  private:
    struct QueuedWork;
    static gboolean run_queued(gpointer data);
    static void destroy_queued(gpointer data);

    std::thread::id main_thread_;
    std::vector<std::shared_ptr<WebWindow>> windows_;  // main thread only

    std::mutex queue_mutex_;
    bool queue_closed_ = false;
    std::set<GSource*> queued_;  // attached and not yet run

    runtime::TaskRuntime runtime_;
};

}  // namespace kestrune::gtk
