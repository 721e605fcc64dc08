/*
 * Runs main-thread work from the messages of a message-only window. The queue's wake-up is a
 * posted message, timers arrive as WM_TIMER, and run_message_loop dispatches both to on_message,
 * which finds the shell through the pointer kept in the window's user data. That pointer is set
 * once the shell exists and cleared before the window goes. The timer map has no lock, so timers
 * are set, fired and ended on the thread that created the window.
 */
#include "backends/win32/shell.hpp"

#include <algorithm>
#include <exception>
#include <string_view>
#include <thread>
#include <utility>

#include "backends/win32/system_error_text.hpp"

namespace kestrune::win32 {

namespace {

constexpr wchar_t kMessageWindowClass[] = L"KestruneShellMessages";
constexpr UINT kRunQueued = WM_APP + 1;

}  // namespace

std::expected<std::unique_ptr<Win32Shell>, std::string> Win32Shell::create(platform::Log& log) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &Win32Shell::on_message;
    window_class.hInstance = instance;
    window_class.lpszClassName = kMessageWindowClass;
    // The class stays registered when a shell goes, so a second shell in the process finds it
    // there and shares the same procedure.
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return std::unexpected("cannot register the shell's window class: " +
                               system_error_text(GetLastError()));
    }
    const HWND window =
        CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (window == nullptr) {
        return std::unexpected("cannot create the shell's message window: " +
                               system_error_text(GetLastError()));
    }
    std::unique_ptr<Win32Shell> shell(new Win32Shell(log, window));
    // Messages sent while the window was being created found no pointer and went to
    // DefWindowProcW, which lets the creation proceed.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shell.get()));
    return shell;
}

// A lost wake-up (a full message queue) only delays the work until the next one.
Win32Shell::Win32Shell(platform::Log& log, HWND message_window)
    : PortableShell([message_window] { PostMessageW(message_window, kRunQueued, 0, 0); },
                    [&log](std::string_view failure) {
                        log.debug("work on the main thread failed: " + std::string(failure));
                    }),
      log_(log),
      message_window_(message_window) {}

// The queue is closed first, so no thread posts to the window any more once it goes.
Win32Shell::~Win32Shell() {
    close_main_queue();
    for (const auto& [id, timer] : timers_) {
        KillTimer(message_window_, id);
    }
    // DestroyWindow sends its last messages straight to on_message, which must not find a shell
    // that is half destroyed.
    SetWindowLongPtrW(message_window_, GWLP_USERDATA, 0);
    DestroyWindow(message_window_);
}

LRESULT CALLBACK Win32Shell::on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* shell = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kRunQueued && shell != nullptr) {
        shell->run_main_queue();
        return 0;
    }
    if (message == WM_TIMER && shell != nullptr) {
        shell->on_timer(static_cast<UINT_PTR>(wparam));
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void Win32Shell::run_after(std::chrono::milliseconds delay, std::function<void()> work) {
    start_timer(delay, Timer{std::move(work), false});
}

void Win32Shell::run_every(std::chrono::milliseconds interval, std::function<void()> work) {
    start_timer(interval, Timer{std::move(work), true});
}

void Win32Shell::start_timer(std::chrono::milliseconds delay, Timer timer) {
    const UINT_PTR id = next_timer_++;
    // Clamped before the cast, so a negative delay can't wrap to a huge one: 0 or -5 becomes the
    // 10 ms minimum, and anything above 2147483647 ms (about 24.8 days) is cut to that.
    const auto milliseconds = static_cast<UINT>(
        std::clamp<std::chrono::milliseconds::rep>(delay.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
    if (SetTimer(message_window_, id, milliseconds, nullptr) == 0) {
        log_.debug("a timer could not be set: " + system_error_text(GetLastError()));
        return;
    }
    timers_.emplace(id, std::move(timer));
}

void Win32Shell::on_timer(UINT_PTR id) {
    const auto found = timers_.find(id);
    // KillTimer does not remove a WM_TIMER already in the queue, so a message may still come for a
    // timer that has ended.
    if (found == timers_.end()) {
        KillTimer(message_window_, id);
        return;
    }
    std::function<void()> work = found->second.work;  // a copy: the work may set or end timers itself
    // A system timer repeats until it is killed. A single-run timer is ended before its work runs,
    // so a message loop inside the work (a dialog, for instance) can't fire it again.
    if (!found->second.repeats) {
        KillTimer(message_window_, id);
        timers_.erase(found);
    }
    try {
        work();
    } catch (const std::exception& error) {
        log_.debug("timed work on the main thread failed: " + std::string(error.what()));
    }
}

int Win32Shell::run_message_loop() {
    MSG message{};
    while (true) {
        // The result has three cases despite its type: 0 for WM_QUIT, -1 for an error, otherwise a
        // message. No window is named, so messages for this thread's other windows are dispatched
        // here too.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            return static_cast<int>(message.wParam);
        }
        if (got == -1) {
            log_.debug("the message loop failed: " + system_error_text(GetLastError()));
            return 1;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32Shell::spawn_unwaited(std::function<void()> work) {
    // The thread holds the work alone and no pointer to the shell. If the thread can't be started,
    // std::thread throws to the caller; the try block covers just the work.
    std::thread([work = std::move(work)]() mutable {
        try {
            work();
        } catch (const std::exception&) {
            // Nothing to report to: the thread may outlive the shell and its log.
        }
    }).detach();
}

}  // namespace kestrune::win32
