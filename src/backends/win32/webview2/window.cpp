#include "backends/win32/webview2/window.hpp"

#include <utility>

#include "backends/win32/system_error_text.hpp"
#include "backends/win32/webview2/co_text.hpp"
#include "backends/win32/webview2/handler.hpp"

namespace kestrune::win32 {

namespace {

constexpr std::string_view kWindowGone = "The window has been closed";
constexpr std::string_view kNoWebView = "The window's web view is not ready";

}  // namespace

WebViewWindow::WebViewWindow(std::string label, std::unique_ptr<MainFrame> frame)
    : label_(std::move(label)), frame_(std::move(frame)) {}

WebViewWindow::~WebViewWindow() {
    detach();
}

std::optional<std::string> WebViewWindow::current_address() const {
    if (!web_view_) {
        return std::nullopt;
    }
    LPWSTR source = nullptr;
    if (FAILED(web_view_->get_Source(&source))) {
        return std::nullopt;
    }
    return take_co_text(source);
}

std::expected<void, std::string> WebViewWindow::unminimize() {
    MainFrame* frame = this->frame();
    if (frame == nullptr) {
        return std::unexpected(std::string(kWindowGone));
    }
    return frame->unminimize();
}

std::expected<void, std::string> WebViewWindow::show() {
    MainFrame* frame = this->frame();
    if (frame == nullptr) {
        return std::unexpected(std::string(kWindowGone));
    }
    return frame->show();
}

std::expected<void, std::string> WebViewWindow::focus() {
    MainFrame* frame = this->frame();
    if (frame == nullptr) {
        return std::unexpected(std::string(kWindowGone));
    }
    auto focused = frame->focus();
    if (focused && controller_) {
        // The page, not the frame, takes the keyboard.
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
    return focused;
}

std::expected<platform::Point, std::string> WebViewWindow::outer_position() const {
    MainFrame* frame = this->frame();
    if (frame == nullptr) {
        return std::unexpected(std::string(kWindowGone));
    }
    return frame->outer_position();
}

std::expected<platform::Size, std::string> WebViewWindow::outer_size() const {
    MainFrame* frame = this->frame();
    if (frame == nullptr) {
        return std::unexpected(std::string(kWindowGone));
    }
    return frame->outer_size();
}

std::expected<void, std::string> WebViewWindow::evaluate_script(std::string_view script) {
    if (!web_view_) {
        return std::unexpected(std::string(frame() != nullptr ? kNoWebView : kWindowGone));
    }
    // The result is not needed; the handler only lets the engine finish the call.
    auto finished =
        make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) { return S_OK; });
    const HRESULT started = web_view_->ExecuteScript(wide_text(script).c_str(), finished.get());
    if (FAILED(started)) {
        return std::unexpected("the script could not be run: " +
                               system_error_text(static_cast<std::uint32_t>(started)));
    }
    return {};
}

std::expected<void, std::string> WebViewWindow::attach(ComPtr<ICoreWebView2Controller> controller,
                                                       ComPtr<ICoreWebView2> web_view) {
    controller_ = std::move(controller);
    web_view_ = std::move(web_view);
    // The web view takes no drops of its own: files from other programs do nothing on the page, and our own
    // sample dropped back on the window is told apart by the drag itself.
    auto without_drops = controller_.query<ICoreWebView2Controller4>();
    const HRESULT dropped = without_drops ? without_drops->put_AllowExternalDrop(FALSE) : E_NOINTERFACE;
    if (FAILED(dropped)) {
        return std::unexpected("files dropped from other programs could not be kept off the page: " +
                               system_error_text_and_code(static_cast<std::uint32_t>(dropped)));
    }
    fit_to_client();
    // A window minimised before its web view came keeps the page hidden until it is shown.
    MainFrame* frame = this->frame();
    page_visible_ = frame == nullptr || !IsIconic(frame->handle());
    controller_->put_IsVisible(page_visible_ ? TRUE : FALSE);
    // The frame may have taken the focus before the web view existed; the page takes typing and Tab now.
    focus_page();
    return {};
}

void WebViewWindow::focus_page() {
    if (controller_ && frame() != nullptr) {
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
}

void WebViewWindow::frame_moved() {
    if (controller_) {
        controller_->NotifyParentWindowPositionChanged();
    }
}

void WebViewWindow::frame_minimised(bool minimised) {
    if (controller_ && page_visible_ == minimised) {
        page_visible_ = !minimised;
        controller_->put_IsVisible(page_visible_ ? TRUE : FALSE);
    }
}

void WebViewWindow::detach() {
    if (controller_) {
        controller_->Close();
    }
    web_view_.reset();
    controller_.reset();
}

HWND WebViewWindow::handle() const {
    MainFrame* frame = this->frame();
    return frame != nullptr ? frame->handle() : nullptr;
}

void WebViewWindow::note_committed_load() {
    committed_address_ = current_address();
    ++document_;
}

void WebViewWindow::fit_to_client() {
    MainFrame* frame = this->frame();
    if (!controller_ || frame == nullptr) {
        return;
    }
    RECT bounds{};
    GetClientRect(frame->handle(), &bounds);
    controller_->put_Bounds(bounds);
}

void WebViewWindow::forget_frame() {
    detach();
    frame_gone_ = true;  // the frame object itself stays until this window goes: its own code may still run
}

MainFrame* WebViewWindow::frame() const {
    return frame_gone_ ? nullptr : frame_.get();
}

}  // namespace kestrune::win32
