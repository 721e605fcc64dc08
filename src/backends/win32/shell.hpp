#pragma once
// The shell on Win32: the portable shell, woken by a message to a message-only window of its own, with the
// message loop, timers on that window, and threads the end of the process does not wait for.

#include <windows.h>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/log.hpp"
#include "runtime/main_thread_queue.hpp"
#include "shell_core/portable_shell.hpp"

namespace kestrune::win32 {

class Win32Shell final : public shell_core::PortableShell {
  public:
    // Constructed on the thread that runs the message loop; that thread is the main thread. A failure text
    // when the shell's message window cannot be made.
    static std::expected<std::unique_ptr<Win32Shell>, std::string> create(platform::Log& log);
    ~Win32Shell() override;
    Win32Shell(const Win32Shell&) = delete;
    Win32Shell& operator=(const Win32Shell&) = delete;

    // The main thread's queue, for work on a thread of its own that the end of the process does not wait for
    // (see spawn_unwaited): the thread may outlive the shell, and its work is then refused.
    std::shared_ptr<runtime::MainThreadQueue> main_thread_hand_off() const { return main_queue(); }
    // Runs `work` on a thread of its own that end_pending_work does not wait for: for work whose answer is
    // useless once the loop has ended and that may wait for the main thread or for ever (an engine's
    // stream). It must touch nothing of the shell but main_thread_hand_off().
    void spawn_unwaited(std::function<void()> work);

    // Main thread: `work` runs on the main thread once `delay` has passed (timer messages of the shell's
    // window), or every `interval` until the shell goes.
    void run_after(std::chrono::milliseconds delay, std::function<void()> work);
    void run_every(std::chrono::milliseconds interval, std::function<void()> work);

    // Runs the message loop until WM_QUIT; returns its exit status.
    int run_message_loop();

  private:
    Win32Shell(platform::Log& log, HWND message_window);
    static LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    struct Timer {
        std::function<void()> work;
        bool repeats = false;
    };
    void start_timer(std::chrono::milliseconds delay, Timer timer);
    void on_timer(UINT_PTR id);

    platform::Log& log_;
    HWND message_window_;
    std::map<UINT_PTR, Timer> timers_;  // main thread only
    UINT_PTR next_timer_ = 1;
};

}  // namespace kestrune::win32
