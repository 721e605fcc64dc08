#pragma once
// Builds the application's windows: a GtkApplicationWindow holding one WebKitWebView, with the bridge
// script, the navigation rule, silent script dialogs and no drops from other programs.

#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/main_window.hpp"
#include "backends/gtk/shell.hpp"

namespace kestrune::gtk {

class GtkWindowBuilder final : public platform::WindowBuilder {
  public:
    // Pages that cannot load are replaced by the failure page of the local content scheme; page loads,
    // failures and web process crashes go to `log`.
    // `new_document` runs (main thread) each time a window's web view commits a load of its main frame.
    // `developer_tools`: the web engine's inspector may open (a build option, off for users).
    GtkWindowBuilder(GtkApplication* application, GtkShell& shell, WebKitWebContext* context,
                     std::string local_content_scheme, platform::Log& log,
                     std::function<void(const platform::Window&)> new_document = {},
                     bool developer_tools = false);

    // Main thread. The window is listed in the shell under its label until it is destroyed; closing the
    // application's last window ends the application.
    std::expected<void, std::string> build_window(const platform::WindowDescription& description,
                                                  platform::NavigationRule navigation_rule) override;

  private:
    GtkApplication* application_;
    GtkShell& shell_;
    WebKitWebContext* context_;
    std::string local_content_scheme_;
    platform::Log& log_;
    bool developer_tools_;
    std::function<void(const platform::Window&)> new_document_;
};

}  // namespace kestrune::gtk
