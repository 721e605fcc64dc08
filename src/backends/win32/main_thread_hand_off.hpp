#pragma once
// Work handed to the main thread from any thread, woken by a message to the shell's message-only window. Held
// by shared pointer, so a thread that outlives the shell (a body read the end of the process does not wait
// for) can still try: once the queue is closed, every hand-off is refused and nothing is posted.

#include <windows.h>

#include <functional>
#include <mutex>
#include <string_view>

#include "runtime/main_thread_queue.hpp"

namespace kestrune::win32 {

class MainThreadHandOff {
  public:
    MainThreadHandOff(HWND wake_window, UINT wake_message)
        : wake_window_(wake_window), wake_message_(wake_message) {}

    // False once closed; the work is then destroyed unrun, on the calling thread.
    bool hand_off(std::function<void()> work);
    // Main thread, on the wake-up message: runs the work handed off so far.
    void run_queued(const std::function<void(std::string_view)>& failed);
    // Main thread: refuses further work, destroys the work still queued, unrun, and posts no more wake-ups
    // (the window may go after this). Idempotent.
    void close();

  private:
    std::mutex wake_mutex_;
    HWND wake_window_;  // nullptr once closed; guarded by wake_mutex_
    const UINT wake_message_;
    runtime::MainThreadQueue queue_;
};

}  // namespace kestrune::win32
