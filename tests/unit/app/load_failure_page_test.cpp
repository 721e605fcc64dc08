// The application's own page for a start page that cannot be shown: its address, its reasons, the page in
// shell/ and how the start page's address is filled in.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/load_failure_page.hpp"

namespace kestrune::app {
namespace {

constexpr LoadFailure kEveryFailure[] = {LoadFailure::no_network, LoadFailure::service_unreachable,
                                         LoadFailure::certificate_refused, LoadFailure::page_crashed,
                                         LoadFailure::other};

std::string shell_page() {
    std::ifstream file(KESTRUNE_TEST_FAILURE_PAGE, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(LoadFailurePage, AddressNamesTheReasonOnTheLocalContent) {
    EXPECT_EQ(load_failure_page_address("kestrune-app", LoadFailure::service_unreachable),
              "kestrune-app://localhost/offline.html?reason=service");
    EXPECT_EQ(load_failure_page_address("kestrune-app", LoadFailure::certificate_refused),
              "kestrune-app://localhost/offline.html?reason=certificate");
}

TEST(LoadFailurePage, EveryReasonHasANameThatReadsBack) {
    std::vector<std::string_view> names;
    for (const LoadFailure failure : kEveryFailure) {
        const std::string_view name = reason_name(failure);
        EXPECT_EQ(failure_from_reason_name(name), failure) << name;
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name << " named twice";
        names.push_back(name);
    }
    EXPECT_EQ(failure_from_reason_name("Service"), std::nullopt);
    EXPECT_EQ(failure_from_reason_name(""), std::nullopt);
}

TEST(LoadFailurePage, ShellPageHasASentenceForEveryReasonAndOneTryAgainButton) {
    const std::string page = shell_page();
    ASSERT_FALSE(page.empty()) << "cannot read " << KESTRUNE_TEST_FAILURE_PAGE;
    for (const LoadFailure failure : kEveryFailure) {
        EXPECT_NE(page.find("    " + std::string(reason_name(failure)) + ": \""), std::string::npos)
            << "no sentence for " << reason_name(failure);
    }
    EXPECT_NE(page.find(">Try again</button>"), std::string::npos);
    // The page is inert: it calls no command.
    EXPECT_EQ(page.find("invoke"), std::string::npos);
    EXPECT_EQ(page.find("kestrune-ipc"), std::string::npos);

    const std::string html = load_failure_page_html(page, "https://localhost:8443/kestrune");
    EXPECT_EQ(html.find(kStartPageMarker), std::string::npos);
    EXPECT_NE(html.find("data-start-page=\"https://localhost:8443/kestrune\""), std::string::npos);
}

TEST(LoadFailurePage, StartPageIsEscapedForHtmlAtEveryMarker) {
    EXPECT_EQ(
        load_failure_page_html("<a href=\"{{start-page}}\">{{start-page}}</a>", "https://h/k?a=1&b=\"2\"<"),
        "<a href=\"https://h/k?a=1&amp;b=&quot;2&quot;&lt;\">https://h/k?a=1&amp;b=&quot;2&quot;&lt;</a>");
    EXPECT_EQ(load_failure_page_html("no marker {{start}}", "x"), "no marker {{start}}");
}

}  // namespace
}  // namespace kestrune::app
