#include "backends/win32/main_thread_hand_off.hpp"

#include <utility>

namespace kestrune::win32 {

bool MainThreadHandOff::hand_off(std::function<void()> work) {
    if (!queue_.push(std::move(work))) {
        return false;
    }
    // Queued before close(): the work runs or is destroyed by close(). The wake-up goes only to a window that
    // still exists; a lost one (a full message queue) only delays the work until the next.
    std::lock_guard lock(wake_mutex_);
    if (wake_window_ != nullptr) {
        PostMessageW(wake_window_, wake_message_, 0, 0);
    }
    return true;
}

void MainThreadHandOff::run_queued(const std::function<void(std::string_view)>& failed) {
    queue_.run_queued(failed);
}

void MainThreadHandOff::close() {
    {
        std::lock_guard lock(wake_mutex_);
        wake_window_ = nullptr;
    }
    // Outside the lock: the work destroyed here may try to hand off more, and is refused.
    queue_.close();
}

}  // namespace kestrune::win32
