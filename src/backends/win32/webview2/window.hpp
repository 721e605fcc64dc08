#pragma once
// A top-level window with its WebView2 web view: the frame (MainFrame) exists from the start; the web view
// arrives once the engine has made it, and the window's page operations fail until then.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backends/win32/com_ptr.hpp"
#include "backends/win32/framed_window.hpp"
#include "backends/win32/main_frame.hpp"
#include "backends/win32/webview2/webview2_api.hpp"
#include "platform/window.hpp"

namespace kestrune::win32 {

class WebViewWindow final : public platform::Window, public FramedWindow {
  public:
    WebViewWindow(std::string label, std::unique_ptr<MainFrame> frame);
    ~WebViewWindow() override;
    WebViewWindow(const WebViewWindow&) = delete;
    WebViewWindow& operator=(const WebViewWindow&) = delete;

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

    // The engine's parts, once made; the web view then fills the client area. Fails, with the engine's code,
    // when the web view would take files dropped from other programs.
    std::expected<void, std::string> attach(ComPtr<ICoreWebView2Controller> controller,
                                            ComPtr<ICoreWebView2> web_view);
    // Lets the engine's parts go (the browser process ended, or the window is going).
    void detach();
    ICoreWebView2* web_view() const { return web_view_.get(); }
    HWND handle() const;

    // The top-level document that just started loading has committed: its address is the page's now, and it
    // is a new document.
    void note_committed_load();
    // The client area changed size: the web view follows it.
    void fit_to_client();
    // The frame took the focus or was activated: the page takes the keyboard (the web view's window belongs
    // to the engine's process, so focusing the frame does not reach it).
    void focus_page();
    // The frame moved: the engine places the page's pop-ups from its parent's position.
    void frame_moved();
    // The frame was minimised, or shown again: the page is hidden while it is minimised (its timers and
    // animations slow down, and it reads document.visibilityState "hidden").
    void frame_minimised(bool minimised);
    // The frame has been destroyed; every operation fails from here on.
    void forget_frame();

    // nullptr once the frame's window is gone.
    MainFrame* frame() const override;

  private:
    std::string label_;
    std::unique_ptr<MainFrame> frame_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> web_view_;
    std::optional<std::string> committed_address_;
    std::uint64_t document_ = 0;
    bool frame_gone_ = false;
    bool page_visible_ = false;  // what the controller was last told
};

}  // namespace kestrune::win32
