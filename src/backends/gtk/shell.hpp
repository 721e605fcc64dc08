#pragma once
// The shell on GTK: the portable shell, woken by one source of its own on the default main context, and the
// windows found by their web view.

#include <memory>

#include <glib.h>
#include <webkit2/webkit2.h>

#include "backends/gtk/window.hpp"
#include "shell_core/portable_shell.hpp"

namespace kestrune::gtk {

class GtkShell final : public shell_core::PortableShell {
  public:
    // Constructed on the thread that runs the GTK main loop; that thread is the main thread.
    GtkShell();
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    // Main thread.
    std::shared_ptr<WebWindow> window_of(const WebKitWebView* web_view) const;

  private:
    explicit GtkShell(GSource* wake);
    static gboolean run_woken(gpointer self);

    GSource* wake_;  // attached to the default context from construction until destruction
};

}  // namespace kestrune::gtk
