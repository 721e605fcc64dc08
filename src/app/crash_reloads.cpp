/*
 * Pauses run 1000, 2000 and 4000 ms, then nullopt; a refused crash still restarts the 60-second
 * gap.
 */
#include "app/crash_reloads.hpp"

namespace kestrune::app {

std::optional<std::chrono::milliseconds> CrashReloads::after_crash(Clock::time_point now) {
    if (!last_crash_ || now - *last_crash_ >= kRowGap) {
        in_a_row_ = 0;
    }
    last_crash_ = now;
    if (in_a_row_ >= kMaxReloadsInARow) {
        return std::nullopt;
    }
    return kFirstPause * (1 << in_a_row_++);
}

}  // namespace kestrune::app
