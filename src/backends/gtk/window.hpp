#pragma once
// A top-level window with its web view: a GtkApplicationWindow holding one WebKitWebView. The wrapper may
// outlive the widgets (a task can still hold it); once they are destroyed every operation fails and the
// page address reads as unknown.

#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/platform.hpp"

namespace kestrune::gtk {

class WebWindow final : public platform::Window {
  public:
    WebWindow(std::string label, GtkWindow* window, WebKitWebView* web_view);

    std::string label() const override { return label_; }
    std::optional<std::string> current_address() const override;
    std::optional<std::string> committed_address() const override { return committed_address_; }
    std::uint64_t document() const override { return document_; }
    std::expected<void, std::string> unminimize() override;
    std::expected<void, std::string> show() override;
    std::expected<void, std::string> focus() override;
    std::expected<platform::Point, std::string> outer_position() const override;
    std::expected<platform::Size, std::string> outer_size() const override;
    std::expected<void, std::string> evaluate_script(std::string_view script) override;

    // Main thread. nullptr once the window has been destroyed.
    GtkWindow* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return web_view_; }
    // Called when the window is destroyed.
    void forget_widgets();
    // Called when a load of the web view's main frame has committed: the address it shows now is the
    // committed address, until the next commit (the history API does not move it), and it is a new document.
    void note_committed_load();

  private:
    std::expected<GdkRectangle, std::string> frame_extents() const;

    std::string label_;
    GtkWindow* window_;
    WebKitWebView* web_view_;
    std::optional<std::string> committed_address_;
    std::uint64_t document_ = 0;
};

}  // namespace kestrune::gtk
