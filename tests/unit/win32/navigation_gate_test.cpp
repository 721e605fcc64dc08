// The navigation rule at the starts WebView2 reports: which side of the rule each start meets, the
// application's own load, and new windows.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/win32/webview2/navigation_gate.hpp"

namespace kestrune::win32 {
namespace {

// The two addresses get opposite answers from the top-level rule below but the same answer from
// the frame rule, so a result tells which side was asked.
constexpr std::string_view kTrusted = "https://service.test/kestrune";
constexpr std::string_view kOutside = "https://elsewhere.test/";

// A rule that lets the trusted page through and records every question each side was asked.
struct RecordingRule {
    // Targets in the order they were asked, refused ones included, because each lambda records
    // before it decides.
    std::vector<std::string> top_level;
    std::vector<std::string> frame;

    // The lambdas capture this, so the RecordingRule has to outlive the gate built from its rule.
    platform::NavigationRule rule() {
        return platform::NavigationRule{
            .top_level =
                [this](std::string_view target) {
                    top_level.emplace_back(target);
                    return target == kTrusted;
                },
            .top_level_unprompted = [](std::string_view) -> bool {
                // Throwing leaves no answer that could let a navigation through should the gate
                // ever ask this side.
                throw std::logic_error("not asked on WebView2: it says at once who navigates");
            },
            .frame =
                [this](std::string_view target) {
                    frame.emplace_back(target);
                    // Any https address passes, kOutside included, while a mailto link does not.
                    return target.starts_with("https://");
                },
            .before_placed = [](std::string_view) -> bool {
                throw std::logic_error("not asked on WebView2");
            },
        };
    }
};

TEST(NavigationGate, TheTopLevelMeetsTheTopLevelRuleOnly) {
    RecordingRule recorded;
    NavigationGate gate(recorded.rule());
    EXPECT_TRUE(gate.top_level_may_start(std::string(kTrusted)));
    EXPECT_FALSE(gate.top_level_may_start(std::string(kOutside)));
    // This start is missing from the record checked below, so the refusal comes without the rule
    // being asked.
    EXPECT_FALSE(gate.top_level_may_start(std::nullopt)) << "an unreadable target is refused";
    EXPECT_EQ(recorded.top_level, (std::vector<std::string>{std::string(kTrusted), std::string(kOutside)}));
    EXPECT_TRUE(recorded.frame.empty());
}

TEST(NavigationGate, AFrameMeetsTheFrameRuleOnlySoItNeverReachesTheOpener) {
    RecordingRule recorded;
    NavigationGate gate(recorded.rule());
    EXPECT_TRUE(gate.frame_may_start(std::string(kOutside)));
    EXPECT_FALSE(gate.frame_may_start(std::string("mailto:someone@example.test")));
    EXPECT_TRUE(recorded.top_level.empty());
    EXPECT_EQ(recorded.frame.size(), 2u);
}

TEST(NavigationGate, TheApplicationsOwnLoadPassesOnceWithoutTheRule) {
    RecordingRule recorded;
    NavigationGate gate(recorded.rule());
    // The rule would refuse this address because it is not kTrusted, so a start that passes can
    // only come from expect_own_load.
    const std::string failure_page = "kestrune-app://localhost/offline.html?reason=network";
    gate.expect_own_load(failure_page);
    EXPECT_FALSE(gate.top_level_may_start(std::string(kOutside))) << "another load does not use it up";
    EXPECT_TRUE(gate.top_level_may_start(failure_page));
    EXPECT_FALSE(gate.top_level_may_start(failure_page)) << "the same address later meets the rule";
    // The outside address and the second start of the failure page are recorded; the first start
    // of that page passed without a question and left no entry.
    EXPECT_EQ(recorded.top_level, (std::vector<std::string>{std::string(kOutside), failure_page}));
}

TEST(NavigationGate, ARuleThatFailsRefusesTheNavigation) {
    NavigationGate gate(platform::NavigationRule{
        .top_level = [](std::string_view) -> bool { throw std::runtime_error("broken"); },
        .top_level_unprompted = nullptr,
        .frame = [](std::string_view) -> bool { throw std::runtime_error("broken"); },
        .before_placed = nullptr,
    });
    // kTrusted is no exception here: what the rule throws has to become a plain false, since an
    // exception that escaped the gate would fail the test.
    EXPECT_FALSE(gate.top_level_may_start(std::string(kTrusted)));
    EXPECT_FALSE(gate.frame_may_start(std::string(kTrusted)));
}

}  // namespace
}  // namespace kestrune::win32
