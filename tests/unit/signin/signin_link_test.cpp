/*
 * Follows a sign-in code from an incoming link to the page that takes it. handle_signin_link
 * checks the link and stores a valid code in PendingAuth, then brings the main window forward and
 * dispatches an event in its page; take_auth_code later returns the code and empties the slot.
 * handle_signin_notification does the same for a list of links, after checking that all of them
 * parse. The tests read the result from what can be taken and from the calls recorded by the fake
 * window.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/fake_platform.hpp"
#include "signin/pending_auth.hpp"
#include "signin/signin_link.hpp"
#include "signin/take_auth_code.hpp"
#include "url/url.hpp"

namespace kestrune::signin {
namespace {

// 43 characters, every kind of character a code may hold.
const std::string kCode = "Ab9-_zZ0aBcDeFgHiJkLmNoPqRsTuVwXyZ012345678";
// Also 43 characters (10 digits, 26 small letters, 7 capitals), so it is valid and any refusal of
// a link carrying it has another cause.
const std::string kOtherCode = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFG";
// The form in which the fake window records the call: the operation's name, a colon, then the
// script.
const std::string kEvent = "evaluate_script:window.dispatchEvent(new Event('kestrune-desktop-auth'))";

TEST(SignInCode, IsExactly43LettersDigitsHyphensOrUnderscores) {
    // The rows for lengths 42 and 44 are cut from or added to this constant, so they mean what
    // they say only if it has 43 characters.
    ASSERT_EQ(kCode.size(), 43u);
    EXPECT_TRUE(is_signin_code(kCode));
    EXPECT_TRUE(is_signin_code(std::string(43, '-')));
    EXPECT_FALSE(is_signin_code(kCode.substr(0, 42)));
    EXPECT_FALSE(is_signin_code(kCode + "A"));
    EXPECT_FALSE(is_signin_code(""));
    // Each single character brings the length back to 43, so only the character rule can refuse
    // it. The last entry is one accented letter made of two bytes.
    for (const char* bad : {"+", "/", "=", " ", ".", "~", "%", "\xC3\xA9"}) {
        EXPECT_FALSE(is_signin_code(kCode.substr(0, 42) + bad)) << bad;
    }
    // The zero byte needs an explicit length, since appending the literal "\0" would add nothing.
    // The total stays at 20 + 1 + 22 = 43.
    EXPECT_FALSE(is_signin_code(kCode.substr(0, 20) + std::string(1, '\0') + kCode.substr(21)));
}

class SignInLinkTest : public ::testing::Test {
  protected:
    void handle(const std::string& text) {
        const auto link = url::Url::parse(text);
        // The handler takes a parsed URL, so the text given here must parse even when the test
        // expects the link to be ignored. The assertion leaves only this helper, not the calling
        // test.
        ASSERT_TRUE(link.has_value()) << text;
        shell_.on_main([&] { handle_signin_link(*link, pending_, shell_); });
    }
    // Taking empties the slot, so a test can see a stored code once. A null reply becomes nullopt.
    std::optional<std::string> taken() {
        auto reply = take_auth_code(pending_);
        // The ASSERT macros return void and cannot be used in a function with a result, hence the
        // separate check below.
        EXPECT_TRUE(reply.has_value());
        if (!reply || reply->is_null()) {
            return std::nullopt;
        }
        return reply->get<std::string>();
    }

    PendingAuth pending_;
    fakes::FakeShell shell_;
    // Not known to the shell until a test adds it, which lets tests choose to run without a main
    // window.
    std::shared_ptr<fakes::FakeWindow> window_ = std::make_shared<fakes::FakeWindow>("main");
};

struct LinkRow {
    std::string name;
    std::string link;
    std::optional<std::string> code;  // what the page can take afterwards
};

// Rows print as their names in test output.
void PrintTo(const LinkRow& row, std::ostream* out) {
    *out << row.name;
}

// Adds the parameter through WithParamInterface because the fixture already derives from Test, and
// TestWithParam would bring in that base a second time.
class SignInLinkTable : public SignInLinkTest, public ::testing::WithParamInterface<LinkRow> {};

TEST_P(SignInLinkTable, StoresOnlyAValidCode) {
    const auto& row = GetParam();
    shell_.add_window(window_);

    handle(row.link);

    EXPECT_EQ(taken(), row.code);
    const std::vector<std::string> told{"unminimize", "show", "focus", kEvent};
    // An ignored link must leave the window alone as well: it is neither raised nor told.
    EXPECT_EQ(window_->calls(), row.code ? told : std::vector<std::string>{});
}

// The value is form-decoded before it is checked. "%41%62" becomes "Ab" and completes a valid
// code, while "+" becomes a space and "%2B" becomes "+", neither of which a code may hold. The
// first pair named code decides, so "code=short" blocks the valid one after it. Scheme capitals
// are lowered in parsing, but "AUTH" is not accepted as the host.
INSTANTIATE_TEST_SUITE_P(
    Table, SignInLinkTable,
    ::testing::Values(
        LinkRow{"Valid", "kestrune://auth?code=" + kCode, kCode},
        LinkRow{"SchemeInCapitals", "KESTRUNE://auth?code=" + kCode, kCode},
        LinkRow{"Length42", "kestrune://auth?code=" + kCode.substr(0, 42), std::nullopt},
        LinkRow{"Length44", "kestrune://auth?code=" + kCode + "x", std::nullopt},
        LinkRow{"EndsInEquals", "kestrune://auth?code=" + kCode.substr(0, 42) + "=", std::nullopt},
        LinkRow{"PlusIsASpace", "kestrune://auth?code=" + kCode.substr(0, 42) + "+", std::nullopt},
        LinkRow{"Slash", "kestrune://auth?code=" + kCode.substr(0, 42) + "/", std::nullopt},
        LinkRow{"PercentEncodedLetters", "kestrune://auth?code=%41%62" + kCode.substr(2), kCode},
        LinkRow{"PercentEncodedPlus", "kestrune://auth?code=" + kCode.substr(0, 42) + "%2B", std::nullopt},
        LinkRow{"HostInCapitals", "kestrune://AUTH?code=" + kCode, std::nullopt},
        LinkRow{"OtherHost", "kestrune://login?code=" + kCode, std::nullopt},
        LinkRow{"NoHost", "kestrune:auth?code=" + kCode, std::nullopt},
        LinkRow{"EmptyHost", "kestrune:///auth?code=" + kCode, std::nullopt},
        LinkRow{"OtherScheme", "https://auth/?code=" + kCode, std::nullopt},
        LinkRow{"PathAfterHost", "kestrune://auth/anything?state=x&code=" + kCode, kCode},
        LinkRow{"PortUserAndFragmentIgnored", "kestrune://me:pw@auth:99?code=" + kCode + "#done", kCode},
        LinkRow{"EncodedPairName", "kestrune://auth?co%64e=" + kCode, kCode},
        LinkRow{"OnlyTheFirstCodeCounts", "kestrune://auth?code=short&code=" + kCode, std::nullopt},
        LinkRow{"ALaterValidCodeAfterAValidOne", "kestrune://auth?code=" + kCode + "&code=" + kOtherCode,
                kCode},
        LinkRow{"NameInCapitals", "kestrune://auth?CODE=" + kCode, std::nullopt},
        LinkRow{"NoQuery", "kestrune://auth", std::nullopt},
        LinkRow{"EmptyQuery", "kestrune://auth?", std::nullopt},
        LinkRow{"NoCodePair", "kestrune://auth?state=" + kCode, std::nullopt},
        LinkRow{"CodeOnlyInFragment", "kestrune://auth#code=" + kCode, std::nullopt}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(SignInLinkTest, BringsTheWindowForwardThenTellsThePageInThatOrder) {
    shell_.add_window(window_);
    handle("kestrune://auth?code=" + kCode);
    EXPECT_EQ(window_->calls(), (std::vector<std::string>{"unminimize", "show", "focus", kEvent}));
}

TEST_F(SignInLinkTest, WindowFailuresAreIgnoredAndEveryStepIsTried) {
    // Every operation fails yet is still recorded, so the list below shows that no failure cuts
    // the sequence short or costs the user the code.
    window_->fail_operations({"unminimize", "show", "focus", "evaluate_script"});
    shell_.add_window(window_);

    handle("kestrune://auth?code=" + kCode);

    EXPECT_EQ(window_->calls(), (std::vector<std::string>{"unminimize", "show", "focus", kEvent}));
    EXPECT_EQ(taken(), kCode);
}

TEST_F(SignInLinkTest, WithoutAMainWindowTheCodeWaitsForThePage) {
    // A window with another label must not be raised or told in place of the main one.
    auto other = std::make_shared<fakes::FakeWindow>("settings");
    shell_.add_window(other);

    handle("kestrune://auth?code=" + kCode);

    EXPECT_TRUE(other->calls().empty());
    EXPECT_EQ(taken(), kCode);
}

TEST_F(SignInLinkTest, TheCodeIsHandedOverOnce) {
    handle("kestrune://auth?code=" + kCode);
    EXPECT_EQ(taken(), kCode);
    EXPECT_EQ(taken(), std::nullopt);
}

TEST_F(SignInLinkTest, NothingWaitsBeforeAnyLink) {
    EXPECT_EQ(taken(), std::nullopt);
}

TEST_F(SignInLinkTest, ASecondLinkReplacesTheFirstCodeAndThePageIsToldTwice) {
    shell_.add_window(window_);
    handle("kestrune://auth?code=" + kCode);
    handle("kestrune://auth?code=" + kOtherCode);

    EXPECT_EQ(taken(), kOtherCode);
    const auto calls = window_->calls();
    // The page is told once per valid link, although only the later code is still there to take.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), kEvent), 2);
}

TEST_F(SignInLinkTest, AnInvalidLinkLeavesAWaitingCode) {
    handle("kestrune://auth?code=" + kCode);
    handle("kestrune://auth?code=bad");
    // The code in this link is valid in itself, so only the host keeps it from replacing the
    // waiting one.
    handle("kestrune://login?code=" + kOtherCode);
    EXPECT_EQ(taken(), kCode);
}

// ---- The listener ----

TEST_F(SignInLinkTest, TheListenerHandsEveryLinkOnInOrder) {
    shell_.add_window(window_);

    shell_.on_main([&] {
        // The middle link parses but is no sign-in link, so it is passed over without stopping the
        // third, whose code replaces the first.
        handle_signin_notification(
            {"kestrune://auth?code=" + kCode, "https://example.com/", "kestrune://auth?code=" + kOtherCode},
            pending_, shell_);
    });

    EXPECT_EQ(taken(), kOtherCode);
    const auto calls = window_->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), kEvent), 2);
}

TEST_F(SignInLinkTest, TheListenerIgnoresAListWithOneElementThatIsNotAnAbsoluteUrl) {
    shell_.add_window(window_);
    // None of these parses as an absolute URL: two lack a scheme, one is empty and one has a port
    // above 65535. A valid link comes first each time, so finding no code shows that the list is
    // checked as a whole before any link is acted on.
    for (const std::string bad : {"auth?code=x", "", "kestrune://auth:99999?code=x", "//auth?code=x"}) {
        shell_.on_main([&] {
            handle_signin_notification({"kestrune://auth?code=" + kCode, bad}, pending_, shell_);
        });
        EXPECT_EQ(taken(), std::nullopt) << bad;
    }
    EXPECT_TRUE(window_->calls().empty());
}

TEST_F(SignInLinkTest, TheListenerAcceptsAnEmptyList) {
    shell_.on_main([&] { handle_signin_notification({}, pending_, shell_); });
    EXPECT_EQ(taken(), std::nullopt);
}

}  // namespace
}  // namespace kestrune::signin
