#include "bridge/trusted_pages.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "bridge/command_table.hpp"
#include "fakes/fake_platform.hpp"

namespace kestrune::bridge {
namespace {

const TrustedHosts kHosts = trusted_hosts("farrowdeck.com");

TEST(TrustedHosts, TheServiceHostThenItsWwwForm) {
    EXPECT_EQ(kHosts.hosts[0], "farrowdeck.com");
    EXPECT_EQ(kHosts.hosts[1], "www.farrowdeck.com");
    EXPECT_TRUE(kHosts.contains("farrowdeck.com"));
    EXPECT_TRUE(kHosts.contains("www.farrowdeck.com"));
    EXPECT_FALSE(kHosts.contains("farrowdeck.com."));
    EXPECT_FALSE(kHosts.contains("Farrowdeck.com"));
    EXPECT_FALSE(kHosts.contains("api.farrowdeck.com"));
    EXPECT_FALSE(kHosts.contains(""));
}

struct PageCase {
    std::string name;
    std::string address;
    bool trusted;
};

class TrustedPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(TrustedPageTest, IsTrustedPage) {
    const auto address = url::Url::parse(GetParam().address);
    ASSERT_TRUE(address.has_value()) << GetParam().address;
    EXPECT_EQ(is_trusted_page(*address, kHosts), GetParam().trusted);
}

TEST_P(TrustedPageTest, PageCheckAgrees) {
    fakes::FakeWindow window("main", GetParam().address);
    const auto result = check_page_addresses(read_page_addresses(window), kHosts, "Not allowed");
    EXPECT_EQ(result.has_value(), GetParam().trusted);
    if (!GetParam().trusted) {
        EXPECT_EQ(result.error().message, "Not allowed");
    }
    EXPECT_EQ(window.address_reads(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, TrustedPageTest,
    ::testing::Values(PageCase{"KestrunePath", "https://farrowdeck.com/kestrune", true},
                      PageCase{"WithQuery", "https://farrowdeck.com/kestrune?tab=new", true},
                      PageCase{"WithFragment", "https://farrowdeck.com/kestrune#top", true},
                      PageCase{"WithEmptyQueryAndFragment", "https://farrowdeck.com/kestrune?#", true},
                      PageCase{"TrailingSlash", "https://farrowdeck.com/kestrune/", true},
                      PageCase{"BelowTheKestrunePath", "https://farrowdeck.com/kestrune/samples/42", true},
                      PageCase{"WwwHost", "https://www.farrowdeck.com/kestrune", true},
                      PageCase{"WwwHostBelow", "https://www.farrowdeck.com/kestrune/a/b", true},
                      PageCase{"ContinuesWithALetter", "https://farrowdeck.com/kestrunes", false},
                      PageCase{"ContinuesWithAHyphen", "https://farrowdeck.com/kestrune-beta", false},
                      PageCase{"ContinuesWithADot", "https://farrowdeck.com/kestrune.html", false},
                      PageCase{"PathInCapitals", "https://farrowdeck.com/Kestrune", false},
                      PageCase{"PathAllCapitals", "https://farrowdeck.com/KESTRUNE", false},
                      PageCase{"PercentEscapedLetter", "https://farrowdeck.com/%6Bestrune", false},
                      PageCase{"PercentEscapedSlash", "https://farrowdeck.com/kestrune%2Fx", false},
                      PageCase{"Root", "https://farrowdeck.com/", false},
                      PageCase{"NoPath", "https://farrowdeck.com", false},
                      PageCase{"ElsewhereOnTheHost", "https://farrowdeck.com/pricing", false},
                      PageCase{"KestruneDeeper", "https://farrowdeck.com/app/kestrune", false},
                      PageCase{"Http", "http://farrowdeck.com/kestrune", false},
                      PageCase{"ExplicitPort", "https://farrowdeck.com:8443/kestrune", true},
                      PageCase{"ExplicitDefaultPort", "https://farrowdeck.com:443/kestrune", true},
                      PageCase{"UserAndPassword", "https://user:secret@farrowdeck.com/kestrune", true},
                      PageCase{"HostInCapitals", "https://FARROWDECK.COM/kestrune", true},
                      PageCase{"DotDotIntoKestrune", "https://farrowdeck.com/other/../kestrune", true},
                      PageCase{"EscapedDotDotIntoKestrune", "https://farrowdeck.com/other/%2e%2E/kestrune/x",
                               true},
                      PageCase{"DotDotOutOfKestrune", "https://farrowdeck.com/kestrune/../admin", false},
                      PageCase{"DotDotToKestruneParent", "https://farrowdeck.com/kestrune/..", false},
                      PageCase{"DotSegmentStays", "https://farrowdeck.com/kestrune/./x", true},
                      PageCase{"BackslashesAreSlashes", "https://farrowdeck.com\\kestrune\\x", true},
                      PageCase{"OtherSubdomain", "https://api.farrowdeck.com/kestrune", false},
                      PageCase{"TrailingDotHost", "https://farrowdeck.com./kestrune", false},
                      PageCase{"LookalikeHost", "https://farrowdeck.com.example/kestrune", false},
                      PageCase{"OtherHost", "https://example.com/kestrune", false},
                      PageCase{"LocalContent", "kestrune-app://localhost/index.html", false},
                      PageCase{"LocalContentKestrunePath", "kestrune-app://farrowdeck.com/kestrune", false},
                      PageCase{"BlankPage", "about:blank", false},
                      PageCase{"DataPage", "data:text/html,kestrune", false},
                      PageCase{"FilePage", "file:///kestrune", false},
                      PageCase{"WebSocketScheme", "wss://farrowdeck.com/kestrune", false}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(CheckPage, UnreadableAddressIsUnknownPage) {
    fakes::FakeWindow window("main", std::nullopt);
    const auto result = check_page_addresses(read_page_addresses(window), kHosts,
                                             "Saving is only available on Kestrune pages");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Unknown page");
}

TEST(CheckPage, AddressThatDoesNotParseIsUnknownPage) {
    for (const char* address :
         {"", "not a url", "https://farrowdeck.com:70000/kestrune", "https://[::1/kestrune"}) {
        fakes::FakeWindow window("main", std::string(address));
        const auto result = check_page_addresses(read_page_addresses(window), kHosts, "Not allowed");
        ASSERT_FALSE(result.has_value()) << address;
        EXPECT_EQ(result.error().message, "Unknown page") << address;
    }
}

TEST(CheckPage, UntrustedPageGetsTheGivenDenial) {
    fakes::FakeWindow window("main", "https://farrowdeck.com/");
    const auto result = check_page_addresses(read_page_addresses(window), kHosts,
                                             "Dragging is only available on Kestrune pages");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Dragging is only available on Kestrune pages");
}

TEST(CheckPage, ReadsTheAddressAtTheTimeOfTheCheck) {
    fakes::FakeWindow window("main", "https://farrowdeck.com/kestrune");
    EXPECT_TRUE(check_page_addresses(read_page_addresses(window), kHosts, "Not allowed").has_value());
    window.set_address("https://farrowdeck.com/elsewhere");
    EXPECT_FALSE(check_page_addresses(read_page_addresses(window), kHosts, "Not allowed").has_value());
    EXPECT_EQ(window.address_reads(), 2);
}

TEST(CheckPage, OtherServiceHost) {
    const TrustedHosts dev = trusted_hosts("localhost");
    const auto check = [&dev](const char* address) {
        return check_page_addresses(PageAddresses{address, address}, dev, "Not allowed").has_value();
    };
    EXPECT_TRUE(check("https://localhost:8443/kestrune"));
    EXPECT_TRUE(check("https://www.localhost:8443/kestrune"));
    EXPECT_FALSE(check("https://farrowdeck.com/kestrune"));
}

// A sign-in page rewrites its address with history.replaceState: the document is still the sign-in page it
// was loaded as, and the page check judges both addresses.
struct AddressPairCase {
    std::string name;
    std::optional<std::string> current;
    std::optional<std::string> committed;
    std::optional<std::string> error;  // nullopt: trusted
};

// Rows print as their names in test output.
void PrintTo(const AddressPairCase& row, std::ostream* out) {
    *out << row.name;
}

class CheckPageAddresses : public ::testing::TestWithParam<AddressPairCase> {};

TEST_P(CheckPageAddresses, BothMustBeTrustedPages) {
    const auto& row = GetParam();
    fakes::FakeWindow window("main", row.committed);
    window.rewrite_address(row.current);
    const auto result = check_page_addresses(read_page_addresses(window), kHosts, "Not allowed");
    if (!row.error) {
        EXPECT_TRUE(result.has_value()) << result.error().message;
    } else {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, *row.error);
    }
}

const std::string kKestrune = "https://farrowdeck.com/kestrune";
const std::string kSignIn = "https://farrowdeck.com/~oauth/authorize?client=kestrune";

INSTANTIATE_TEST_SUITE_P(
    Table, CheckPageAddresses,
    ::testing::Values(AddressPairCase{"BothTrusted", kKestrune + "/library", kKestrune, std::nullopt},
                      AddressPairCase{"SignInPageRewrittenToKestrune", kKestrune, kSignIn, "Not allowed"},
                      AddressPairCase{"SignInPageRewrittenBelowKestrune", kKestrune + "/x?y#z", kSignIn,
                                      "Not allowed"},
                      AddressPairCase{"KestrunePageRewrittenElsewhere", "https://farrowdeck.com/elsewhere",
                                      kKestrune, "Not allowed"},
                      AddressPairCase{"NothingCommittedYet", kKestrune, std::nullopt, "Unknown page"},
                      AddressPairCase{"CommittedAddressDoesNotParse", kKestrune, "not a url", "Unknown page"},
                      AddressPairCase{"CurrentAddressUnreadable", std::nullopt, kKestrune, "Unknown page"}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace kestrune::bridge
