// The top frame's navigation notices: which navigation they name, once, for how long.
#include "backends/gtk/top_level_notices.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace kestrune::gtk {
namespace {

using namespace std::chrono_literals;
using Clock = TopLevelNotices::Clock;

// The clock's epoch. Each call gets its time as an argument, so the tests move time forward by
// adding to this and never sleep.
const Clock::time_point kStart{};

// One notice and one navigation to hold against it. `notice` is the raw message, a kind word, a
// space and an address; `kind` and `target` describe the navigation, and `placed` says whether the
// notice must name it.
struct MatchCase {
    const char* what;
    const char* notice;
    TopLevelStart kind;
    const char* target;
    bool placed;
};

// GoogleTest finds this by the argument's type and prints the description instead of the struct's
// raw bytes.
void PrintTo(const MatchCase& c, std::ostream* out) {
    *out << c.what;
}

class NoticeMatch : public testing::TestWithParam<MatchCase> {};

// Each row gets its own TopLevelNotices with a single notice, so no other row can supply the
// match. The navigation comes 10 ms after the notice, so a refusal is due to the kind or the
// address and not to age.
TEST_P(NoticeMatch, PlacesOnlyTheNavigationItNames) {
    const MatchCase& c = GetParam();
    TopLevelNotices notices;
    notices.note(c.notice, kStart);
    EXPECT_EQ(notices.take(c.kind, c.target, kStart + 10ms), c.placed) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeMatch,
    testing::Values(MatchCase{"any navigation of the top level, however it starts",
                              "navigate https://example.org/page?a=1", TopLevelStart::other,
                              "https://example.org/page?a=1", true},
                    MatchCase{"a followed link, from the navigation API", "navigate https://example.org/page",
                              TopLevelStart::link, "https://example.org/page#section", true},
                    MatchCase{"a form, from the navigation API: its address is complete",
                              "navigate https://example.org/search?q=kick+drum", TopLevelStart::form,
                              "https://example.org/search?q=kick+drum", true},
                    MatchCase{"the navigation API's query counts",
                              "navigate https://example.org/search?q=kick", TopLevelStart::form,
                              "https://example.org/search?q=snare", false},
                    MatchCase{"a link notice places only a followed link", "link https://example.org/page",
                              TopLevelStart::other, "https://example.org/page", false},
                    MatchCase{"a followed link", "link https://localhost:8444/elsewhere?from=click",
                              TopLevelStart::link, "https://localhost:8444/elsewhere?from=click", true},
                    MatchCase{"the fragment is never sent", "link https://example.org/page#top",
                              TopLevelStart::link, "https://example.org/page", true},
                    MatchCase{"written differently, the same address", "link HTTPS://Example.ORG",
                              TopLevelStart::link, "https://example.org/", true},
                    MatchCase{"a mail link", "link mailto:someone@example.org?subject=Hi",
                              TopLevelStart::link, "mailto:someone@example.org?subject=Hi", true},
                    MatchCase{"a link's query counts", "link https://example.org/page?a=1",
                              TopLevelStart::link, "https://example.org/page?a=2", false},
                    MatchCase{"another path", "link https://example.org/page", TopLevelStart::link,
                              "https://example.org/other", false},
                    MatchCase{"another port", "link https://localhost:8444/page", TopLevelStart::link,
                              "https://localhost:8445/page", false},
                    MatchCase{"a form's data replaces its query", "form https://example.org/search?old=1",
                              TopLevelStart::form, "https://example.org/search?q=kick+drum", true},
                    MatchCase{"a form of another address", "form https://example.org/search",
                              TopLevelStart::form, "https://example.org/find?q=1", false},
                    MatchCase{"a link notice does not place a form", "link https://example.org/search",
                              TopLevelStart::form, "https://example.org/search", false},
                    MatchCase{"a form notice does not place a link", "form https://example.org/search",
                              TopLevelStart::link, "https://example.org/search", false},
                    MatchCase{"an unknown kind", "frame https://example.org/", TopLevelStart::link,
                              "https://example.org/", false},
                    MatchCase{"the kind is matched exactly", "LINK https://example.org/", TopLevelStart::link,
                              "https://example.org/", false},
                    MatchCase{"no address", "link", TopLevelStart::link, "https://example.org/", false},
                    MatchCase{"not an absolute address", "link /relative/path", TopLevelStart::link,
                              "/relative/path", false},
                    MatchCase{"an empty message", "", TopLevelStart::link, "https://example.org/", false},
                    MatchCase{"a target that is not a URL", "link https://example.org/", TopLevelStart::link,
                              "not a url", false}),
    [](const testing::TestParamInfo<MatchCase>& param) { return "case" + std::to_string(param.index); });

// take does two things: it tells whether a notice names the navigation, and it removes every
// notice that does. The steps share one object, so each uses its own addresses and leaves nothing
// that could match in a later step.
TEST(TopLevelNotices, ANavigationUsesUpEveryNoticeThatNamesIt) {
    TopLevelNotices notices;
    notices.note("link https://example.org/once", kStart);
    EXPECT_TRUE(notices.take(TopLevelStart::link, "https://example.org/once", kStart));
    EXPECT_FALSE(notices.take(TopLevelStart::link, "https://example.org/once", kStart))
        << "a frame navigating to the same address later is not the top level's";

    // One click, named by the navigation API and by the document's click.
    notices.note("navigate https://example.org/clicked", kStart);
    // Two notices now wait for one navigation. If take removed only the first match, the second
    // call below would find the other and return true.
    notices.note("link https://example.org/clicked", kStart);
    EXPECT_TRUE(notices.take(TopLevelStart::link, "https://example.org/clicked", kStart));
    EXPECT_FALSE(notices.take(TopLevelStart::link, "https://example.org/clicked", kStart));

    // One submission, named with its data and without.
    notices.note("navigate https://example.org/search?q=kick", kStart);
    // The two notices differ in text, yet both name the submission: the first matches with its
    // query, the second because a form's query is ignored. One take must use up both.
    notices.note("form https://example.org/search", kStart);
    EXPECT_TRUE(notices.take(TopLevelStart::form, "https://example.org/search?q=kick", kStart));
    EXPECT_FALSE(notices.take(TopLevelStart::form, "https://example.org/search?q=kick", kStart));

    // Notices of other navigations stay.
    notices.note("link https://example.org/a", kStart);
    notices.note("link https://example.org/b", kStart);
    // Taking /a must leave /b in place, so removal goes by match and doesn't clear the whole list.
    EXPECT_TRUE(notices.take(TopLevelStart::link, "https://example.org/a", kStart));
    EXPECT_TRUE(notices.take(TopLevelStart::link, "https://example.org/b", kStart));
}

// Both notices are asked about at the same moment, kLifetime + 1 ms after the start. The first is
// then 1 ms past its lifetime. The second was noted one second later, so its age is kLifetime less
// 999 ms and it still counts. Age is measured from each notice's own time.
TEST(TopLevelNotices, ANoticeExpires) {
    TopLevelNotices notices;
    notices.note("link https://example.org/cancelled", kStart);
    notices.note("link https://example.org/late", kStart + 1s);
    EXPECT_FALSE(notices.take(TopLevelStart::link, "https://example.org/cancelled",
                              kStart + TopLevelNotices::kLifetime + 1ms));
    EXPECT_TRUE(notices.take(TopLevelStart::link, "https://example.org/late",
                             kStart + TopLevelNotices::kLifetime + 1ms));
}

TEST(TopLevelNotices, OnlyTheLatestAreKept) {
    TopLevelNotices notices;
    // The bound is inclusive, so this adds kMaximum + 1 notices, /0 up to /kMaximum, one more than
    // are kept. All carry the same time, so the order of noting decides which one goes, not its
    // age.
    for (std::size_t i = 0; i <= TopLevelNotices::kMaximum; ++i) {
        notices.note("link https://example.org/" + std::to_string(i), kStart);
    }
    EXPECT_FALSE(notices.take(TopLevelStart::link, "https://example.org/0", kStart)) << "the oldest went";
    // Together with the check of the last address, this tests both ends of what remains: exactly
    // one notice was dropped, and the newest was accepted although the list was full.
    EXPECT_TRUE(notices.take(TopLevelStart::link, "https://example.org/1", kStart));
    EXPECT_TRUE(notices.take(TopLevelStart::link,
                             "https://example.org/" + std::to_string(TopLevelNotices::kMaximum), kStart));
}

}  // namespace
}  // namespace kestrune::gtk
