/*
 * Drives one GTK window and the web view in it, and remembers which page was last committed there.
 * Each operation first checks its widget pointer, so once forget_widgets has cleared both, callers
 * still holding the object get an error or no address instead of a GTK call on a dead widget.
 * Position and size are both read through frame_extents.
 */
#include "backends/gtk/window.hpp"

namespace kestrune::gtk {

namespace {

constexpr std::string_view kWindowClosed = "The window has been closed";

}  // namespace

// Takes no reference on either widget, so forget_widgets has to run by the time they are
// destroyed.
WebWindow::WebWindow(std::string label, GtkWindow* window, WebKitWebView* web_view)
    : label_(std::move(label)), window_(window), web_view_(web_view) {}

void WebWindow::forget_widgets() {
    window_ = nullptr;
    web_view_ = nullptr;
}

std::optional<std::string> WebWindow::current_address() const {
    if (web_view_ == nullptr) {
        return std::nullopt;
    }
    const char* uri = webkit_web_view_get_uri(web_view_);
    if (uri == nullptr) {
        return std::nullopt;
    }
    return std::string(uri);
}

// The counter also rises when the same address loads again, so a reload from document 3 gives 4
// although committed_address_ is unchanged.
void WebWindow::note_committed_load() {
    committed_address_ = current_address();
    ++document_;
}

std::expected<void, std::string> WebWindow::unminimize() {
    if (window_ == nullptr) {
        return std::unexpected(std::string(kWindowClosed));
    }
    gtk_window_deiconify(window_);
    return {};
}

std::expected<void, std::string> WebWindow::show() {
    if (window_ == nullptr) {
        return std::unexpected(std::string(kWindowClosed));
    }
    gtk_widget_show(GTK_WIDGET(window_));
    return {};
}

std::expected<void, std::string> WebWindow::focus() {
    if (window_ == nullptr) {
        return std::unexpected(std::string(kWindowClosed));
    }
    gtk_window_present(window_);
    return {};
}

std::expected<GdkRectangle, std::string> WebWindow::frame_extents() const {
    if (window_ == nullptr) {
        return std::unexpected(std::string(kWindowClosed));
    }
    // The GDK window exists only once the widget is realized, so a window not yet shown ends in
    // the error below.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    if (surface == nullptr) {
        return std::unexpected(std::string("The window is not shown"));
    }
    // The frame the window manager adds is included; root coordinates, like the pointer position.
    GdkRectangle extents{};
    gdk_window_get_frame_extents(surface, &extents);
    return extents;
}

std::expected<platform::Point, std::string> WebWindow::outer_position() const {
    auto extents = frame_extents();
    if (!extents) {
        return std::unexpected(extents.error());
    }
    return platform::Point{extents->x, extents->y};
}

std::expected<platform::Size, std::string> WebWindow::outer_size() const {
    auto extents = frame_extents();
    if (!extents) {
        return std::unexpected(extents.error());
    }
    return platform::Size{extents->width, extents->height};
}

// Success means only that the script was handed to the engine. The length is passed explicitly
// because a string_view need not end in a null character.
std::expected<void, std::string> WebWindow::evaluate_script(std::string_view script) {
    if (web_view_ == nullptr) {
        return std::unexpected(std::string(kWindowClosed));
    }
    // Fire and forget: nobody waits for the script's value, and an exception in the page stays there.
    webkit_web_view_evaluate_javascript(web_view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return {};
}

}  // namespace kestrune::gtk
