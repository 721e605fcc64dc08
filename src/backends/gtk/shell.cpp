#include "backends/gtk/shell.hpp"

#include <iostream>
#include <string_view>

namespace kestrune::gtk {

namespace {

// The source is ready only while its ready time is set. It is cleared before the queue runs, so that work
// queued meanwhile (from the work itself or from another thread) sets it again and runs on the next
// iteration; a wake-up is never lost.
gboolean dispatch_woken(GSource* source, GSourceFunc callback, gpointer data) {
    g_source_set_ready_time(source, -1);
    return callback(data);
}

GSourceFuncs wake_source_funcs{.prepare = nullptr,
                               .check = nullptr,
                               .dispatch = &dispatch_woken,
                               .finalize = nullptr,
                               .closure_callback = nullptr,
                               .closure_marshal = nullptr};

// Work for the main thread waits on this one source rather than going through g_main_context_invoke: invoke
// runs the work at once on the calling thread whenever that thread can acquire the default context (any
// thread, between two iterations of the loop, or after it has ended), and work for the main thread must run
// there only.
GSource* new_wake_source() {
    GSource* source = g_source_new(&wake_source_funcs, sizeof(GSource));
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_name(source, "kestrune main-thread work");
    return source;
}

void report_failure(std::string_view failure) {
    std::cerr << "kestrune: work on the main thread failed: " << failure << '\n';
}

}  // namespace

GtkShell::GtkShell() : GtkShell(new_wake_source()) {}

// Setting the ready time locks the source's context and wakes it: GLib's own cancellable sources are woken
// from any thread the same way.
GtkShell::GtkShell(GSource* wake)
    : PortableShell([wake] { g_source_set_ready_time(wake, 0); }, &report_failure), wake_(wake) {
    g_source_set_callback(wake_, &GtkShell::run_woken, this, nullptr);
    g_source_attach(wake_, nullptr);  // the default context: the loop of the main thread
}

// The queue is closed first, so no thread wakes the source any more once it goes.
GtkShell::~GtkShell() {
    close_main_queue();
    g_source_destroy(wake_);
    g_source_unref(wake_);
}

gboolean GtkShell::run_woken(gpointer self) {
    static_cast<GtkShell*>(self)->run_main_queue();
    return G_SOURCE_CONTINUE;
}

std::shared_ptr<WebWindow> GtkShell::window_of(const WebKitWebView* web_view) const {
    if (web_view == nullptr) {
        return nullptr;
    }
    return std::static_pointer_cast<WebWindow>(windows().find_if([&](const platform::Window& window) {
        const auto* listed = dynamic_cast<const WebWindow*>(&window);
        return listed != nullptr && listed->web_view() == web_view;
    }));
}

}  // namespace kestrune::gtk
