#pragma once
// The shell on Win32: the windows by label, work queued for the main thread (woken by a message to a
// message-only window of its own), and the async runtime.

#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backends/win32/main_thread_hand_off.hpp"
#include "platform/log.hpp"
#include "platform/shell.hpp"
#include "platform/window.hpp"
#include "runtime/task_runtime.hpp"

namespace kestrune::win32 {

class Win32Shell final : public platform::Shell {
  public:
    // Constructed on the thread that runs the message loop; that thread is the main thread. A failure text
    // when the shell's message window cannot be made.
    static std::expected<std::unique_ptr<Win32Shell>, std::string> create(platform::Log& log);
    ~Win32Shell() override;
    Win32Shell(const Win32Shell&) = delete;
    Win32Shell& operator=(const Win32Shell&) = delete;

    std::shared_ptr<platform::Window> find_window(std::string_view label) override;
    std::expected<void, std::string> run_on_main(std::function<void()> work) override;
    void spawn(std::function<void()> task) override;
    void spawn_blocking(std::function<void()> work) override;

    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    // The main thread's queue, for work on a thread of its own that the end of the process does not wait for
    // (see spawn_unwaited): the thread may outlive the shell, and its hand-offs are then refused.
    std::shared_ptr<MainThreadHandOff> main_thread_hand_off() const { return hand_off_; }
    // Runs `work` on a thread of its own that neither stop_runtime nor stop_runtime_within waits for: for
    // work whose answer is useless once the loop has ended and that may wait for the main thread or for ever
    // (an engine's stream). It must touch nothing of the shell but main_thread_hand_off().
    void spawn_unwaited(std::function<void()> work);

    // Main thread. A window is listed from its creation until it is destroyed.
    void add_window(std::shared_ptr<platform::Window> window);
    void remove_window(const platform::Window* window);

    // Main thread: `work` runs on the main thread once `delay` has passed (timer messages of the shell's
    // window), or every `interval` until the shell goes.
    void run_after(std::chrono::milliseconds delay, std::function<void()> work);
    void run_every(std::chrono::milliseconds interval, std::function<void()> work);

    // Runs the message loop until WM_QUIT; returns its exit status.
    int run_message_loop();

    // Main thread, once the loop has ended: refuses further main-thread work and destroys the work still
    // queued, unrun. Then waits for the runtime's work to end (see TaskRuntime::stop and stop_within).
    void close_main_queue();
    void stop_runtime();
    bool stop_runtime_within(std::chrono::milliseconds limit);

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
    std::thread::id main_thread_;
    HWND message_window_;
    std::vector<std::shared_ptr<platform::Window>> windows_;  // main thread only
    std::map<UINT_PTR, Timer> timers_;                        // main thread only
    UINT_PTR next_timer_ = 1;
    std::shared_ptr<MainThreadHandOff> hand_off_;
    runtime::TaskRuntime runtime_;
};

}  // namespace kestrune::win32
