#pragma once
// What the window does when its web process ends unexpectedly: reload the start page after a pause, a few
// times in a row at most; a page that keeps crashing is then left alone (the window shows the failure page).

#include <chrono>
#include <optional>

namespace kestrune::app {

class CrashReloads {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kMaxReloadsInARow = 3;
    // A crash this long after the one before starts a new row.
    static constexpr std::chrono::seconds kRowGap{60};
    // The pause before the first reload of a row; it doubles for each further one.
    static constexpr std::chrono::milliseconds kFirstPause{1000};

    // The pause before reloading after a crash at `now`; nullopt once the row has had its reloads.
    std::optional<std::chrono::milliseconds> after_crash(Clock::time_point now);

  private:
    std::optional<Clock::time_point> last_crash_;
    int in_a_row_ = 0;
};

}  // namespace kestrune::app
