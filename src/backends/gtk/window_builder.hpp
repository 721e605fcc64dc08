#pragma once
// Builds the application's windows: a GtkApplicationWindow holding one WebKitWebView, with the bridge
// script, the navigation rule, silent script dialogs and no drops from other programs.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/main_window.hpp"
#include "backends/gtk/gtk_shell.hpp"

namespace kestrune::gtk {

class GtkWindowBuilder final : public platform::WindowBuilder {
  public:
    GtkWindowBuilder(GtkApplication* application, GtkShell& shell, WebKitWebContext* context);

    // Main thread. The window is listed in the shell under its label until it is destroyed; closing the
    // application's last window ends the application.
    std::expected<void, std::string> build_window(const platform::WindowDescription& description,
                                                  platform::NavigationRule navigation_rule) override;

  private:
    GtkApplication* application_;
    GtkShell& shell_;
    WebKitWebContext* context_;
};

}  // namespace kestrune::gtk
