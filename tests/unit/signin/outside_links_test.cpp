/*
 * Runs tables of links through the rules that decide what stays in the window and what goes to the
 * system's opener. One table covers open_external; the other states, for a navigation target, the
 * answers expected at the top level, inside a frame and before the engine knows which of the two
 * it is. A fake opener records the links it is handed, so a test can check the answer and the side
 * effect together. The fixtures are made anew for each test, so recorded links do not carry over
 * between rows.
 */
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/trusted_pages.hpp"
#include "fakes/fake_platform.hpp"
#include "signin/outside_links.hpp"

namespace kestrune::signin {
namespace {

using Links = std::vector<std::string>;

// ---- open_external ----

struct OpenRow {
    std::string name;
    std::string url;
    std::optional<std::string> error;  // nullopt: replies null
    // What the opener must have been handed, in normalised form; empty when the link is refused.
    Links opened;
};

// Rows print as their names in test output.
void PrintTo(const OpenRow& row, std::ostream* out) {
    *out << row.name;
}

class OpenExternalTable : public ::testing::TestWithParam<OpenRow> {
  protected:
    fakes::FakeOpener opener_;
};

TEST_P(OpenExternalTable, OpensOnlyOutsideLinksInTheirNormalisedForm) {
    const auto& row = GetParam();

    auto reply = open_external(opener_, row.url);

    if (row.error) {
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error().message, *row.error);
    } else {
        // Success is a reply that holds null, so both are checked: that there is a value, and that
        // it is the null one.
        ASSERT_TRUE(reply.has_value()) << reply.error().message;
        EXPECT_TRUE(reply->is_null());
    }
    // Checked on both paths: a refused link must also leave the opener untouched.
    EXPECT_EQ(opener_.links(), row.opened);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenExternalTable,
    ::testing::Values(
        OpenRow{"HttpsToAnotherSite",
                "https://example.com/page?q=1#top",
                std::nullopt,
                {"https://example.com/page?q=1#top"}},
        OpenRow{"Http", "http://example.com", std::nullopt, {"http://example.com/"}},
        OpenRow{"Mailto",
                "mailto:someone@example.com?subject=Hi",
                std::nullopt,
                {"mailto:someone@example.com?subject=Hi"}},
        OpenRow{
            "CapitalSchemeAndHostWithoutPath", "HTTPS://EXAMPLE.COM", std::nullopt, {"https://example.com/"}},
        OpenRow{"SpacesAroundAreTrimmedAndDefaultPortDropped",
                "  https://example.com:443/a b  ",
                std::nullopt,
                {"https://example.com/a%20b"}},
        OpenRow{"Ftp", "ftp://example.com/file", "Unsupported link", {}},
        OpenRow{"File", "file:///etc/passwd", "Unsupported link", {}},
        OpenRow{"Tel", "tel:+123456", "Unsupported link", {}},
        OpenRow{"Javascript", "javascript:alert(1)", "Unsupported link", {}},
        OpenRow{"OwnScheme", "kestrune://auth?code=x", "Unsupported link", {}},
        OpenRow{"RelativePath", "/kestrune/other", "Invalid link", {}},
        OpenRow{"Empty", "", "Invalid link", {}}, OpenRow{"NoScheme", "example.com", "Invalid link", {}},
        OpenRow{"BadHost", "https://exa mple.com/", "Invalid link", {}},
        OpenRow{"BadPort", "https://example.com:99999/", "Invalid link", {}}),
    [](const auto& param_info) { return param_info.param.name; });

// The link itself is acceptable here, so the error can come from the opener alone; its text must
// reach the caller with nothing added.
TEST(OpenExternal, TheOpenersFailureIsRepliedUnchanged) {
    fakes::FakeOpener opener;
    opener.fail_with("No application is registered for https links");

    auto reply = open_external(opener, "https://example.com/");

    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "No application is registered for https links");
}

// ---- The navigation rule ----

struct NavigationRow {
    std::string name;
    std::string target;
    bool allowed;    // at the top level
    Links opened;    // at the top level; a frame never opens anything
    bool frame;      // inside a frame
    bool may_start;  // before the engine knows which it is
};

// Rows print as their names in test output.
void PrintTo(const NavigationRow& row, std::ostream* out) {
    *out << row.name;
}

// Each row goes through four tests, one for each rule, so a change to one rule that breaks its
// agreement with the others shows up on the same target.
class NavigationTable : public ::testing::TestWithParam<NavigationRow> {
  protected:
    // By the rows below, the bare host and its www form count as trusted, while
    // login.farrowdeck.com does not.
    bridge::TrustedHosts hosts_ = bridge::trusted_hosts("farrowdeck.com");
    fakes::FakeOpener opener_;
};

TEST_P(NavigationTable, KeepsTheWindowOnServicePagesAndSendsTheRestOut) {
    const auto& row = GetParam();
    EXPECT_EQ(allow_navigation(row.target, hosts_, opener_), row.allowed);
    EXPECT_EQ(opener_.links(), row.opened);
}

// The same answers as allow_navigation but without an opener, for a caller that must know the
// outcome without sending a link out.
TEST_P(NavigationTable, UnpromptedItKeepsWhatTheTopLevelRuleKeepsAndOpensNothing) {
    const auto& row = GetParam();
    EXPECT_EQ(stays_in_window(row.target, hosts_), row.allowed);
    EXPECT_TRUE(opener_.links().empty());
}

TEST_P(NavigationTable, FramesLoadWebDocumentsAndNeverReachTheOpener) {
    const auto& row = GetParam();
    EXPECT_EQ(allow_frame_navigation(row.target), row.frame);
    EXPECT_TRUE(opener_.links().empty());
}

// This answer comes first, so it may refuse only what both later rules would refuse silently.
// Mailto shows the difference: no rule loads it, yet the top level hands it to the opener, so it
// has to be let start.
TEST_P(NavigationTable, BeforeItIsPlacedOnlyWhatARuleMayAllowOrHandOutStarts) {
    const auto& row = GetParam();
    EXPECT_EQ(may_start_before_placed(row.target), row.may_start);
    // Whatever is refused here would have been refused at the top level without opening anything.
    if (!row.may_start) {
        EXPECT_FALSE(row.allowed);
        EXPECT_TRUE(row.opened.empty());
        EXPECT_FALSE(row.frame);
    }
    EXPECT_TRUE(opener_.links().empty());
}

// A page stays at the top level when it is https, on a trusted host and under one of the accepted
// paths. The ~oauth path is compared as a case-sensitive prefix: /~oauthx stays, while /~oaut and
// /~OAuth go out. Capitals in the host do not matter. A refused http, https or mailto target goes
// to the opener; other schemes and unparsable text are dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, NavigationTable,
    ::testing::Values(
        NavigationRow{"KestrunePage", "https://farrowdeck.com/kestrune", true, {}, true, true},
        NavigationRow{
            "BelowKestruneOnWww", "https://www.farrowdeck.com/kestrune/library?x=1", true, {}, true, true},
        NavigationRow{"OauthOnServiceHost", "https://farrowdeck.com/~oauth", true, {}, true, true},
        NavigationRow{
            "OauthBelowOnWww", "https://www.farrowdeck.com/~oauth/callback?state=1", true, {}, true, true},
        NavigationRow{"OauthContinuingWithoutSlash", "https://farrowdeck.com/~oauthx", true, {}, true, true},
        NavigationRow{"OauthHostInCapitals", "https://FARROWDECK.COM/~oauth/login", true, {}, true, true},
        NavigationRow{"ShorterThanOauth",
                      "https://farrowdeck.com/~oaut",
                      false,
                      {"https://farrowdeck.com/~oaut"},
                      true,
                      true},
        NavigationRow{"OauthInOtherCase",
                      "https://farrowdeck.com/~OAuth",
                      false,
                      {"https://farrowdeck.com/~OAuth"},
                      true,
                      true},
        NavigationRow{"OauthOverHttp",
                      "http://farrowdeck.com/~oauth",
                      false,
                      {"http://farrowdeck.com/~oauth"},
                      true,
                      true},
        NavigationRow{"OauthOnAnotherSubdomain",
                      "https://login.farrowdeck.com/~oauth",
                      false,
                      {"https://login.farrowdeck.com/~oauth"},
                      true,
                      true},
        NavigationRow{
            "ServiceHomePage", "https://farrowdeck.com/", false, {"https://farrowdeck.com/"}, true, true},
        NavigationRow{"KestruneOverHttp",
                      "http://farrowdeck.com/kestrune",
                      false,
                      {"http://farrowdeck.com/kestrune"},
                      true,
                      true},
        NavigationRow{
            "OtherSite", "https://example.com/docs", false, {"https://example.com/docs"}, true, true},
        NavigationRow{
            "OtherSiteNormalised", "HTTP://Example.COM", false, {"http://example.com/"}, true, true},
        NavigationRow{
            "Mailto", "mailto:help@farrowdeck.com", false, {"mailto:help@farrowdeck.com"}, false, true},
        NavigationRow{"AboutBlank", "about:blank", false, {}, false, false},
        NavigationRow{"Data", "data:text/html,<p>hi</p>", false, {}, false, false},
        NavigationRow{"File", "file:///home/user/Dragged%20Samples/kick.wav", false, {}, false, false},
        NavigationRow{"Javascript", "javascript:alert(1)", false, {}, false, false},
        NavigationRow{"OwnScheme", "kestrune://auth?code=x", false, {}, false, false},
        NavigationRow{"Unparsable", "https://exa mple.com/", false, {}, false, false},
        NavigationRow{"Relative", "/kestrune", false, {}, false, false}),
    [](const auto& param_info) { return param_info.param.name; });

// The refusal must not depend on the opener's success, or an outside page would load in the window
// whenever no browser could be started.
TEST(Navigation, AFailedHandOverStillRefusesTheNavigation) {
    fakes::FakeOpener opener;
    opener.fail_with("no browser");
    EXPECT_FALSE(allow_navigation("https://example.com/", bridge::trusted_hosts("farrowdeck.com"), opener));
    // The fake records the link although it fails, which shows that the hand-over was tried.
    EXPECT_EQ(opener.links(), Links{"https://example.com/"});
}

}  // namespace
}  // namespace kestrune::signin
