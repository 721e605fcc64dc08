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
        ASSERT_TRUE(reply.has_value()) << reply.error().message;
        EXPECT_TRUE(reply->is_null());
    }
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
    bool allowed;
    Links opened;
};

// Rows print as their names in test output.
void PrintTo(const NavigationRow& row, std::ostream* out) {
    *out << row.name;
}

class NavigationTable : public ::testing::TestWithParam<NavigationRow> {
  protected:
    bridge::TrustedHosts hosts_ = bridge::trusted_hosts("farrowdeck.com");
    fakes::FakeOpener opener_;
};

TEST_P(NavigationTable, KeepsTheWindowOnServicePagesAndSendsTheRestOut) {
    const auto& row = GetParam();
    EXPECT_EQ(allow_navigation(row.target, hosts_, opener_), row.allowed);
    EXPECT_EQ(opener_.links(), row.opened);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NavigationTable,
    ::testing::Values(
        NavigationRow{"KestrunePage", "https://farrowdeck.com/kestrune", true, {}},
        NavigationRow{"BelowKestruneOnWww", "https://www.farrowdeck.com/kestrune/library?x=1", true, {}},
        NavigationRow{"OauthOnServiceHost", "https://farrowdeck.com/~oauth", true, {}},
        NavigationRow{"OauthBelowOnWww", "https://www.farrowdeck.com/~oauth/callback?state=1", true, {}},
        NavigationRow{"OauthContinuingWithoutSlash", "https://farrowdeck.com/~oauthx", true, {}},
        NavigationRow{"OauthHostInCapitals", "https://FARROWDECK.COM/~oauth/login", true, {}},
        NavigationRow{
            "ShorterThanOauth", "https://farrowdeck.com/~oaut", false, {"https://farrowdeck.com/~oaut"}},
        NavigationRow{
            "OauthInOtherCase", "https://farrowdeck.com/~OAuth", false, {"https://farrowdeck.com/~OAuth"}},
        NavigationRow{
            "OauthOverHttp", "http://farrowdeck.com/~oauth", false, {"http://farrowdeck.com/~oauth"}},
        NavigationRow{"OauthOnAnotherSubdomain",
                      "https://login.farrowdeck.com/~oauth",
                      false,
                      {"https://login.farrowdeck.com/~oauth"}},
        NavigationRow{"ServiceHomePage", "https://farrowdeck.com/", false, {"https://farrowdeck.com/"}},
        NavigationRow{
            "KestruneOverHttp", "http://farrowdeck.com/kestrune", false, {"http://farrowdeck.com/kestrune"}},
        NavigationRow{"OtherSite", "https://example.com/docs", false, {"https://example.com/docs"}},
        NavigationRow{"OtherSiteNormalised", "HTTP://Example.COM", false, {"http://example.com/"}},
        NavigationRow{"Mailto", "mailto:help@farrowdeck.com", false, {"mailto:help@farrowdeck.com"}},
        NavigationRow{"AboutBlank", "about:blank", false, {}},
        NavigationRow{"Data", "data:text/html,<p>hi</p>", false, {}},
        NavigationRow{"File", "file:///home/user/Dragged%20Samples/kick.wav", false, {}},
        NavigationRow{"Javascript", "javascript:alert(1)", false, {}},
        NavigationRow{"OwnScheme", "kestrune://auth?code=x", false, {}},
        NavigationRow{"Unparsable", "https://exa mple.com/", false, {}},
        NavigationRow{"Relative", "/kestrune", false, {}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(Navigation, AFailedHandOverStillRefusesTheNavigation) {
    fakes::FakeOpener opener;
    opener.fail_with("no browser");
    EXPECT_FALSE(allow_navigation("https://example.com/", bridge::trusted_hosts("farrowdeck.com"), opener));
    EXPECT_EQ(opener.links(), Links{"https://example.com/"});
}

}  // namespace
}  // namespace kestrune::signin
