// How often, and after which pause, a crashed page is reloaded.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "app/crash_reloads.hpp"

namespace kestrune::app {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(CrashReloads, AFewReloadsInARowWithGrowingPausesThenNone) {
    CrashReloads reloads;
    const auto start = CrashReloads::Clock::time_point{} + seconds(1000);
    EXPECT_EQ(reloads.after_crash(start), milliseconds(1000));
    EXPECT_EQ(reloads.after_crash(start + seconds(5)), milliseconds(2000));
    EXPECT_EQ(reloads.after_crash(start + seconds(12)), milliseconds(4000));
    EXPECT_EQ(reloads.after_crash(start + seconds(20)), std::nullopt);
    EXPECT_EQ(reloads.after_crash(start + seconds(30)), std::nullopt);
}

TEST(CrashReloads, ACrashLongAfterTheLastStartsANewRow) {
    CrashReloads reloads;
    auto now = CrashReloads::Clock::time_point{} + seconds(1000);
    for (int i = 0; i < CrashReloads::kMaxReloadsInARow; ++i) {
        ASSERT_TRUE(reloads.after_crash(now).has_value());
        now += seconds(1);
    }
    EXPECT_EQ(reloads.after_crash(now), std::nullopt);
    now += CrashReloads::kRowGap;
    EXPECT_EQ(reloads.after_crash(now), CrashReloads::kFirstPause);
    // Just inside the gap still counts as the same row.
    now += CrashReloads::kRowGap - milliseconds(1);
    EXPECT_EQ(reloads.after_crash(now), CrashReloads::kFirstPause * 2);
}

}  // namespace
}  // namespace kestrune::app
