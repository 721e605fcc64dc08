#pragma once
// The application's top-level window: its class with the application icon, the title, the inner size and
// minimum inner size in logical pixels scaled to the window's DPI, centred on its monitor's work area, and
// the drop target that recognises our own sample drag. The web view lives in its client area; the owner
// hears of resizes, of the user's wish to close, and of the end of the window.

#include <windows.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "backends/win32/com_ptr.hpp"
#include "backends/win32/own_drop_target.hpp"
#include "platform/window.hpp"

namespace kestrune::win32 {

struct MainFrameSettings {
    std::string title;            // UTF-8
    platform::Size inner_size;    // logical pixels (96 DPI)
    platform::Size minimum_size;  // logical pixels (96 DPI)
};

struct MainFrameCallbacks {
    // The client area's new size in physical pixels (the web view's controller follows it). Not called
    // while minimised.
    std::function<void(platform::Size client)> resized = nullptr;
    // The user asked to close the window. Without this callback the window closes; with it, the owner
    // decides and calls close() itself.
    std::function<void()> close_asked = nullptr;
    // The window is gone; the frame's methods fail from here on.
    std::function<void()> destroyed = nullptr;
    // The frame took the keyboard focus, or was activated (not minimised): the web view's own window, which
    // belongs to the engine's process, must be given the focus.
    std::function<void()> focused = nullptr;
    // The frame moved (WM_MOVE, and WM_MOVING while the user drags it): the engine places its pop-ups
    // (dropdowns, dialogs) from the parent's position, which it is told of.
    std::function<void()> moved = nullptr;
    // The window was minimised (true), or restored or maximised (false): a minimised window's page is
    // hidden, so the engine can slow it down as a hidden browser tab.
    std::function<void(bool minimised)> minimised = nullptr;
};

class MainFrame {
  public:
    // Main thread, with OLE initialised (the drop target is registered here). The window is created hidden;
    // show() shows it.
    static std::expected<std::unique_ptr<MainFrame>, std::string> create(MainFrameSettings settings,
                                                                         MainFrameCallbacks callbacks);
    ~MainFrame();
    MainFrame(const MainFrame&) = delete;
    MainFrame& operator=(const MainFrame&) = delete;

    HWND handle() const { return window_; }
    OwnDropTarget& drop_target() const { return *drop_target_.get(); }

    std::expected<void, std::string> unminimize();
    std::expected<void, std::string> show();
    std::expected<void, std::string> focus();
    // Frame included, in screen coordinates, the space of the pointer position.
    std::expected<platform::Point, std::string> outer_position() const;
    std::expected<platform::Size, std::string> outer_size() const;
    std::expected<platform::Size, std::string> client_size() const;
    // Destroys the window (what WM_CLOSE does when the owner does not decide).
    void close();

  private:
    MainFrame(MainFrameSettings settings, MainFrameCallbacks callbacks);
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void place_at_creation();

    MainFrameSettings settings_;
    MainFrameCallbacks callbacks_;
    HWND window_ = nullptr;
    ComPtr<OwnDropTarget> drop_target_;
    bool drop_target_registered_ = false;
};

}  // namespace kestrune::win32
