#include "backends/win32/main_frame.hpp"

#include <algorithm>

#include "backends/win32/system_error_text.hpp"
#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"KestruneMainFrame";
// Both styles are used to create the window and to compute its outer size. If the two uses
// differed, the client area would miss the size asked for.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExtendedStyle = 0;
constexpr int kApplicationIcon = 32512;  // the icon group in the executable's resources
constexpr UINT kLogicalDpi = USER_DEFAULT_SCREEN_DPI;

constexpr std::string_view kWindowGone = "The window is gone";

// The application icon at one of the system's icon sizes, or the system's default icon where the
// executable carries none.
HICON class_icon(int width_metric, int height_metric) {
    const int width = GetSystemMetrics(width_metric);
    const int height = GetSystemMetrics(height_metric);
    // LR_SHARED leaves the icon to the system, so nothing here destroys it.
    auto* icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kApplicationIcon),
                                               IMAGE_ICON, width, height, LR_SHARED));
    if (icon == nullptr) {
        icon = static_cast<HICON>(LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, width, height, LR_SHARED));
    }
    return icon;
}

std::expected<void, std::string> register_class(WNDPROC procedure) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hIcon = class_icon(SM_CXICON, SM_CYICON);
    window_class.hIconSm = class_icon(SM_CXSMICON, SM_CYSMICON);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass;
    // A class that is already registered counts as success, so a further frame in the same process
    // can be created.
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return std::unexpected("The window class could not be registered: " +
                               system_error_text(GetLastError()));
    }
    return {};
}

// The outer size of a window whose client area is `inner` logical pixels, at `dpi`.
SIZE outer_size_for(platform::Size inner, UINT dpi) {
    // 800 by 600 logical pixels at 144 DPI become 800 * 144 / 96 = 1200 by 900. Adding the frame
    // can move left and top below zero, so the size is taken from the differences.
    RECT rect{0, 0, MulDiv(inner.width, static_cast<int>(dpi), kLogicalDpi),
              MulDiv(inner.height, static_cast<int>(dpi), kLogicalDpi)};
    AdjustWindowRectExForDpi(&rect, kStyle, FALSE, kExtendedStyle, dpi);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Runs an owner's callback from the window procedure, which nothing may unwind into.
template <class Callback, class... Arguments>
void notify(const Callback& callback, Arguments&&... arguments) {
    if (!callback) {
        return;
    }
    try {
        callback(std::forward<Arguments>(arguments)...);
    } catch (...) {
        // The owner reports its own failures; the window carries on.
    }
}

}  // namespace

MainFrame::MainFrame(MainFrameSettings settings, MainFrameCallbacks callbacks)
    : settings_(std::move(settings)), callbacks_(std::move(callbacks)) {}

// Any failure after the window exists returns through the unique_ptr, whose frame then destroys
// the window.
std::expected<std::unique_ptr<MainFrame>, std::string> MainFrame::create(MainFrameSettings settings,
                                                                         MainFrameCallbacks callbacks) {
    if (auto registered = register_class(&MainFrame::window_procedure); !registered) {
        return std::unexpected(registered.error());
    }
    std::unique_ptr<MainFrame> frame(new MainFrame(std::move(settings), std::move(callbacks)));
    const std::wstring title = wide_text(frame->settings_.title);
    // The frame's address travels as the creation parameter. Messages sent before this call
    // returns already reach the frame while window_ is still null, which is why handle_message
    // works on the handle it is given.
    HWND window = CreateWindowExW(kExtendedStyle, kWindowClass, title.c_str(), kStyle, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), frame.get());
    if (window == nullptr) {
        return std::unexpected("The window could not be created: " + system_error_text(GetLastError()));
    }
    frame->window_ = window;
    // The size can be computed only now, because the DPI is read from the existing window.
    frame->place_at_creation();
    frame->drop_target_ = make_com<OwnDropTarget>();
    if (const HRESULT result = RegisterDragDrop(window, frame->drop_target_.get()); FAILED(result)) {
        return std::unexpected("The window's drop target could not be registered: " +
                               system_error_text(result));
    }
    // Set only after registration has succeeded, so that WM_DESTROY revokes nothing that was never
    // registered.
    frame->drop_target_registered_ = true;
    return frame;
}

MainFrame::~MainFrame() {
    // The owner is going away: it hears nothing more from this window.
    callbacks_ = {};
    // DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns, so the drop target is
    // revoked while the frame's members still exist.
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

void MainFrame::place_at_creation() {
    const SIZE outer = outer_size_for(settings_.inner_size, GetDpiForWindow(window_));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // Without monitor data the work area equals the window itself, so both offsets are 0 and it
    // lands at the origin.
    RECT work{0, 0, outer.cx, outer.cy};
    if (GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        work = monitor.rcWork;
    }
    // Centred; a window larger than the work area keeps its title bar on screen.
    const LONG x = work.left + std::max<LONG>(0, (work.right - work.left - outer.cx) / 2);
    // With a work height of 1040, an outer height of 900 gives an offset of 70; a height of 1200
    // would give -80 and is held at 0.
    const LONG y = work.top + std::max<LONG>(0, (work.bottom - work.top - outer.cy) / 2);
    SetWindowPos(window_, nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::expected<void, std::string> MainFrame::unminimize() {
    if (window_ == nullptr) {
        return std::unexpected(std::string(kWindowGone));
    }
    // SW_RESTORE would also shrink a maximised window, so it is used only on a minimised one.
    if (IsIconic(window_)) {
        ShowWindow(window_, SW_RESTORE);
    }
    return {};
}

std::expected<void, std::string> MainFrame::show() {
    if (window_ == nullptr) {
        return std::unexpected(std::string(kWindowGone));
    }
    // ShowWindow returns whether the window was visible before, not whether it succeeded, so there
    // is no result to check.
    ShowWindow(window_, SW_SHOW);
    return {};
}

std::expected<void, std::string> MainFrame::focus() {
    if (window_ == nullptr) {
        return std::unexpected(std::string(kWindowGone));
    }
    // Windows lets only the foreground process (or one it allowed, as a later start does before handing its
    // command line over) take the foreground; otherwise it refuses and flashes the taskbar button instead.
    if (!SetForegroundWindow(window_)) {
        return std::unexpected(std::string("Windows kept another window in the foreground"));
    }
    return {};
}

std::expected<platform::Point, std::string> MainFrame::outer_position() const {
    RECT rect{};
    if (window_ == nullptr || !GetWindowRect(window_, &rect)) {
        return std::unexpected(std::string(kWindowGone));
    }
    return platform::Point{rect.left, rect.top};
}

std::expected<platform::Size, std::string> MainFrame::outer_size() const {
    RECT rect{};
    if (window_ == nullptr || !GetWindowRect(window_, &rect)) {
        return std::unexpected(std::string(kWindowGone));
    }
    return platform::Size{rect.right - rect.left, rect.bottom - rect.top};
}

std::expected<platform::Size, std::string> MainFrame::client_size() const {
    RECT rect{};
    if (window_ == nullptr || !GetClientRect(window_, &rect)) {
        return std::unexpected(std::string(kWindowGone));
    }
    return platform::Size{rect.right - rect.left, rect.bottom - rect.top};
}

// window_ is null once the window is destroyed, so a second call does nothing. The destroyed
// callback runs before this returns.
void MainFrame::close() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

// Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no frame and get the default
// handling.
LRESULT CALLBACK MainFrame::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        return self->handle_message(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT MainFrame::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_GETMINMAXINFO: {
            const SIZE minimum = outer_size_for(settings_.minimum_size, GetDpiForWindow(window));
            auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
            limits->ptMinTrackSize = POINT{minimum.cx, minimum.cy};
            return 0;
        }
        case WM_DPICHANGED: {
            // The system's suggestion keeps the same logical size on the new monitor.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE:
            if (wparam == SIZE_MINIMIZED) {
                notify(callbacks_.minimised, true);
            } else if (wparam == SIZE_RESTORED || wparam == SIZE_MAXIMIZED) {
                notify(callbacks_.minimised, false);
                notify(callbacks_.resized, platform::Size{LOWORD(lparam), HIWORD(lparam)});
            } else {
                notify(callbacks_.resized, platform::Size{LOWORD(lparam), HIWORD(lparam)});
            }
            return 0;
        case WM_MOVE:
        case WM_MOVING:
            notify(callbacks_.moved);
            return message == WM_MOVING ? TRUE : 0;
        case WM_SETFOCUS:
            notify(callbacks_.focused);
            return 0;
        case WM_ACTIVATE: {
            const LRESULT result = DefWindowProcW(window, message, wparam, lparam);
            if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0) {
                notify(callbacks_.focused);
            }
            return result;
        }
        case WM_CLOSE:
            if (callbacks_.close_asked) {
                notify(callbacks_.close_asked);
            } else {
                DestroyWindow(window);
            }
            return 0;
        case WM_DESTROY:
            if (drop_target_registered_) {
                RevokeDragDrop(window);
                drop_target_registered_ = false;
            }
            notify(callbacks_.destroyed);
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            return DefWindowProcW(window, message, wparam, lparam);
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace kestrune::win32
