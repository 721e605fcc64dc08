/*
 * Turns SIGTERM and SIGINT into an ordinary quit of the GApplication. GLib watches each signal
 * with a main-loop source that carries its own QuitSignal record.
 */
#include "backends/gtk/quit_signals.hpp"

#include <csignal>
#include <string>

#include <glib-unix.h>

namespace kestrune::gtk {

namespace {

// Holds plain pointers, so the application and the log must outlive the signal sources.
struct QuitSignal {
    GApplication* application;
    platform::Log* log;
    const char* name;
};

// Runs in the main loop, never inside the signal handler itself.
gboolean on_quit_signal(gpointer data) {
    const auto* signal = static_cast<const QuitSignal*>(data);
    signal->log->debug(std::string(signal->name) + " received: ending as when the window is closed");
    g_application_quit(signal->application);
    // Removing the source would bring back the signal's default action, and a second signal would
    // then kill the process.
    return G_SOURCE_CONTINUE;
}

void free_quit_signal(gpointer data) {
    delete static_cast<QuitSignal*>(data);
}

}  // namespace

void end_on_quit_signals(GApplication* application, platform::Log& log) {
    g_unix_signal_add_full(G_PRIORITY_DEFAULT, SIGTERM, &on_quit_signal,
                           new QuitSignal{application, &log, "SIGTERM"}, &free_quit_signal);
    g_unix_signal_add_full(G_PRIORITY_DEFAULT, SIGINT, &on_quit_signal,
                           new QuitSignal{application, &log, "SIGINT"}, &free_quit_signal);
}

}  // namespace kestrune::gtk
