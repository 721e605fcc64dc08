// The documents' navigation notices: which navigation they name, once, for how long, and which they never
// name.
#include "backends/gtk/navigation_notices.hpp"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kestrune::gtk {
namespace {

using namespace std::chrono_literals;
using Clock = NavigationNotices::Clock;

// An arbitrary fixed origin. The tests hand every time to note and the take methods themselves, so
// expiry is checked without waiting and does not depend on how fast the machine runs.
const Clock::time_point kStart{};

// One message and one question about it. The message is noted at kStart and the question is asked
// 10 ms later, so age plays no part in these rows.
struct MatchCase {
    const char* what;
    // The raw message: a kind, a space and an address. Some rows break this form on purpose, with
    // no address, an unknown kind or no text at all, and expect it to be ignored.
    const char* notice;
    // How the engine says the navigation started. A "link" notice needs link here and a "form"
    // notice needs form, while a "navigate" notice is matched with other, link and form alike.
    TopLevelStart kind;
    const char* target;
    bool placed;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a row in
// its output, in place of the struct's raw bytes.
void PrintTo(const MatchCase& c, std::ostream* out) {
    *out << c.what;
}

class NoticeMatch : public testing::TestWithParam<MatchCase> {};

// Compares the answer with the expected one in both directions, so a row fails when a navigation
// is wrongly placed as well as when it is wrongly missed.
TEST_P(NoticeMatch, PlacesOnlyTheNavigationItNames) {
    const MatchCase& c = GetParam();
    NavigationNotices notices;
    notices.note(c.notice, kStart);
    EXPECT_EQ(notices.take_top_level(c.kind, c.target, kStart + 10ms), c.placed) << c.what;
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
                    MatchCase{"a frame's notice never places the top level", "frame https://example.org/",
                              TopLevelStart::link, "https://example.org/", false},
                    MatchCase{"a frame's form notice never places the top level",
                              "frame-form https://example.org/search", TopLevelStart::form,
                              "https://example.org/search?q=1", false},
                    MatchCase{"an unknown kind", "top https://example.org/", TopLevelStart::link,
                              "https://example.org/", false},
                    MatchCase{"a cancel alone names nothing", "cancel link https://example.org/",
                              TopLevelStart::link, "https://example.org/", false},
                    MatchCase{"the kind is matched exactly", "LINK https://example.org/", TopLevelStart::link,
                              "https://example.org/", false},
                    MatchCase{"no address", "link", TopLevelStart::link, "https://example.org/", false},
                    MatchCase{"not an absolute address", "link /relative/path", TopLevelStart::link,
                              "/relative/path", false},
                    MatchCase{"an empty message", "", TopLevelStart::link, "https://example.org/", false},
                    MatchCase{"a target that is not a URL", "link https://example.org/", TopLevelStart::link,
                              "not a url", false}),
    [](const testing::TestParamInfo<MatchCase>& param) { return "case" + std::to_string(param.index); });

// A successful take removes the matching notices of all kinds together, since one user action can
// be announced twice. If one were left behind, a later navigation to the same address could be
// placed by it.
TEST(NavigationNotices, ANavigationUsesUpEveryNoticeThatNamesIt) {
    NavigationNotices notices;
    notices.note("link https://example.org/once", kStart);
    EXPECT_TRUE(notices.take_top_level(TopLevelStart::link, "https://example.org/once", kStart));
    EXPECT_FALSE(notices.take_top_level(TopLevelStart::link, "https://example.org/once", kStart))
        << "a frame navigating to the same address later is not the top level's";

    // One click, named by the navigation API and by the document's click.
    notices.note("navigate https://example.org/clicked", kStart);
    // The second notice of the same click. The take below must remove both: if it stopped at the
    // first match, the second take would still find the other and return true.
    notices.note("link https://example.org/clicked", kStart);
    EXPECT_TRUE(notices.take_top_level(TopLevelStart::link, "https://example.org/clicked", kStart));
    EXPECT_FALSE(notices.take_top_level(TopLevelStart::link, "https://example.org/clicked", kStart));

    // One submission, named with its data and without.
    notices.note("navigate https://example.org/search?q=kick", kStart);
    // The two notices differ in text: "navigate" has q=kick, "form" has no query. Both match the
    // submitted address, the first exactly and the second with the query ignored, so one take uses
    // up both.
    notices.note("form https://example.org/search", kStart);
    EXPECT_TRUE(notices.take_top_level(TopLevelStart::form, "https://example.org/search?q=kick", kStart));
    EXPECT_FALSE(notices.take_top_level(TopLevelStart::form, "https://example.org/search?q=kick", kStart));

    // Notices of other navigations stay.
    notices.note("link https://example.org/a", kStart);
    // Taking /a must leave /b in place, so removal goes by address and does not clear the whole
    // store.
    notices.note("link https://example.org/b", kStart);
    EXPECT_TRUE(notices.take_top_level(TopLevelStart::link, "https://example.org/a", kStart));
    EXPECT_TRUE(notices.take_top_level(TopLevelStart::link, "https://example.org/b", kStart));
}

TEST(NavigationNotices, ANoticeExpires) {
    NavigationNotices notices;
    notices.note("link https://example.org/cancelled", kStart);
    // Noted one second after the first, so at the common question time of kLifetime + 1 ms the
    // first notice is 1 ms too old, while this one is kLifetime - 999 ms old and still counts. Age
    // is measured for each notice from its own time.
    notices.note("link https://example.org/late", kStart + 1s);
    EXPECT_FALSE(notices.take_top_level(TopLevelStart::link, "https://example.org/cancelled",
                                        kStart + NavigationNotices::kLifetime + 1ms));
    EXPECT_TRUE(notices.take_top_level(TopLevelStart::link, "https://example.org/late",
                                       kStart + NavigationNotices::kLifetime + 1ms));
}

TEST(NavigationNotices, OnlyTheLatestAreKept) {
    NavigationNotices notices;
    // The bound is inclusive, so the loop notes kMaximum + 1 addresses, numbered 0 to kMaximum:
    // exactly one more than is kept. Number 0 must therefore be gone, while 1, now the oldest, and
    // kMaximum, the newest, remain.
    for (std::size_t i = 0; i <= NavigationNotices::kMaximum; ++i) {
        notices.note("link https://example.org/" + std::to_string(i), kStart);
    }
    EXPECT_FALSE(notices.take_top_level(TopLevelStart::link, "https://example.org/0", kStart))
        << "the oldest went";
    EXPECT_TRUE(notices.take_top_level(TopLevelStart::link, "https://example.org/1", kStart));
    EXPECT_TRUE(notices.take_top_level(
        TopLevelStart::link, "https://example.org/" + std::to_string(NavigationNotices::kMaximum), kStart));
}

// ---- The rules that keep notices from being forged or pushed out ----

// One row: the messages the page's documents sent, in order, then the question the engine asks.
struct RuleCase {
    // Describes the row in failure output only; the test's name comes from the row's index.
    const char* what;
    // Noted in this order, all at kStart. Order matters twice: a cancel can only take back a
    // notice that came before it, and when too many are kept the earliest goes first.
    std::vector<std::string> messages;
    bool frame;           // the engine's question: as a frame's navigation (else the top level's)
    // Not read when frame is true, since take_frame has no such argument; those rows just pass
    // other.
    TopLevelStart start;  // how it started (a top-level question)
    const char* target;
    bool placed;
};

void PrintTo(const RuleCase& c, std::ostream* out) {
    *out << c.what;
}

class NoticeRules : public testing::TestWithParam<RuleCase> {};

// Plays the messages into a fresh store and asks one question, so no row can be affected by
// notices another row left over.
TEST_P(NoticeRules, PlaceOnlyWhatTheRightDocumentAnnouncedAndDidNotTakeBack) {
    const RuleCase& c = GetParam();
    NavigationNotices notices;
    for (const auto& message : c.messages) {
        notices.note(message, kStart);
    }
    // Exactly one of the two take methods runs for a row. They answer from different notices:
    // take_frame from "frame" and "frame-form", take_top_level from "navigate", "link" and "form".
    const bool placed = c.frame ? notices.take_frame(c.target, kStart + 10ms)
                                : notices.take_top_level(c.start, c.target, kStart + 10ms);
    EXPECT_EQ(placed, c.placed) << c.what;
}

// Builds count messages of one kind with distinct addresses, ending in /flood/0, /flood/1 and so
// on. None of them equals a row's target, so a flood can only affect the answer by pushing a
// notice out.
std::vector<std::string> flood(std::string_view kind, std::size_t count) {
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < count; ++i) {
        messages.push_back(std::string(kind) + " https://example.org/flood/" + std::to_string(i));
    }
    return messages;
}

// Joins two message lists in order. The first list's notices are thus the older ones, the first to
// go if a flood could displace them. Both lists are taken by value, so the caller's are not
// changed.
std::vector<std::string> then(std::vector<std::string> first, std::vector<std::string> second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A cancel must agree with the notice in kind and address, and it takes back one notice: link,
// link, cancel link leaves one, so the click is still placed. The flood rows show that the limit
// is counted per source: 4 * kMaximum "navigate" or "frame" notices do not displace one "link",
// and "navigate" notices do not displace a "frame". Within a source the limit does apply: one
// "navigate" followed by kMaximum more makes kMaximum + 1, so the first is gone. With one shared
// limit, a page could push out a user's click by navigating often.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeRules,
    testing::Values(
        RuleCase{"a link the page cancelled is taken back: a frame following it later is not the top level",
                 {"link https://example.org/page", "cancel link https://example.org/page"},
                 false,
                 TopLevelStart::link,
                 "https://example.org/page",
                 false},
        RuleCase{"a form the page cancelled is taken back",
                 {"form https://example.org/f", "cancel form https://example.org/f"},
                 false,
                 TopLevelStart::form,
                 "https://example.org/f?q=1",
                 false},
        RuleCase{"a navigation the page took over (same document) is taken back",
                 {"navigate https://example.org/app/view", "cancel navigate https://example.org/app/view"},
                 false,
                 TopLevelStart::other,
                 "https://example.org/app/view",
                 false},
        RuleCase{"taking back one of two clicks on the same link leaves the other",
                 {"link https://example.org/twice", "link https://example.org/twice",
                  "cancel link https://example.org/twice"},
                 false,
                 TopLevelStart::link,
                 "https://example.org/twice",
                 true},
        RuleCase{"a cancel of another kind takes nothing back",
                 {"link https://example.org/page", "cancel navigate https://example.org/page"},
                 false,
                 TopLevelStart::link,
                 "https://example.org/page",
                 true},
        RuleCase{"a cancel of another address takes nothing back",
                 {"link https://example.org/page", "cancel link https://example.org/other"},
                 false,
                 TopLevelStart::link,
                 "https://example.org/page",
                 true},
        RuleCase{"a frame's notice claims the frame's navigation",
                 {"frame https://player.example.com/embed"},
                 true,
                 TopLevelStart::other,
                 "https://player.example.com/embed",
                 true},
        RuleCase{"a frame's form notice: the form's data replaces the query",
                 {"frame-form https://example.org/search"},
                 true,
                 TopLevelStart::other,
                 "https://example.org/search?q=kick",
                 true},
        RuleCase{
            "the top document's notices never claim a frame's navigation",
            {"navigate https://example.org/x", "link https://example.org/x", "form https://example.org/x"},
            true,
            TopLevelStart::other,
            "https://example.org/x",
            false},
        RuleCase{"a frame notice the page cancelled is taken back",
                 {"frame https://example.org/named", "cancel frame https://example.org/named"},
                 true,
                 TopLevelStart::other,
                 "https://example.org/named",
                 false},
        RuleCase{"a frame notice of another address claims nothing",
                 {"frame https://example.org/a"},
                 true,
                 TopLevelStart::other,
                 "https://example.org/b",
                 false},
        RuleCase{
            "a flood of the page's own navigations never pushes out a user's click",
            then({"link https://example.org/clicked"}, flood("navigate", 4 * NavigationNotices::kMaximum)),
            false, TopLevelStart::link, "https://example.org/clicked", true},
        RuleCase{"a flood of frame notices never pushes out a user's click",
                 then({"link https://example.org/clicked"}, flood("frame", 4 * NavigationNotices::kMaximum)),
                 false, TopLevelStart::link, "https://example.org/clicked", true},
        RuleCase{"a flood of the page's navigations never pushes out a frame's notice",
                 then({"frame https://player.example.com/embed"},
                      flood("navigate", 4 * NavigationNotices::kMaximum)),
                 true, TopLevelStart::other, "https://player.example.com/embed", true},
        RuleCase{"each source keeps only its latest: the oldest navigate notice of a flood goes",
                 then({"navigate https://example.org/first"}, flood("navigate", NavigationNotices::kMaximum)),
                 false, TopLevelStart::other, "https://example.org/first", false}),
    [](const testing::TestParamInfo<RuleCase>& param) { return "case" + std::to_string(param.index); });

// Here one take uses up one notice, unlike a top-level take, which removes every match. Two frames
// may load the same address at once, each with a notice of its own; removing both at the first
// take would leave the second frame unclaimed.
TEST(NavigationNotices, AFrameNoticeIsUsedUpOneNavigationAtATime) {
    NavigationNotices notices;
    notices.note("frame https://player.example.com/embed", kStart);
    notices.note("frame https://player.example.com/embed", kStart);
    EXPECT_TRUE(notices.take_frame("https://player.example.com/embed", kStart)) << "the first frame";
    EXPECT_TRUE(notices.take_frame("https://player.example.com/embed", kStart)) << "the second frame";
    EXPECT_FALSE(notices.take_frame("https://player.example.com/embed", kStart)) << "a third navigation";
    // Frame notices have the same lifetime as the others: asked 1 ms after kLifetime has passed,
    // this one no longer claims the navigation, although its address matches and nothing has used
    // it.
    notices.note("frame https://player.example.com/late", kStart);
    EXPECT_FALSE(
        notices.take_frame("https://player.example.com/late", kStart + NavigationNotices::kLifetime + 1ms))
        << "expired";
}

}  // namespace
}  // namespace kestrune::gtk
