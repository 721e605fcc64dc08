/*
 * Follows a sign-in link from a command line to the page, once through a second start of the
 * program and once through the first launch. The argument rule is checked by itself with a table,
 * then the facility that applies it to its own launch arguments and to those offered later. The
 * second-instance tests add the sign-in handler as a subscriber, so a link ends as a waiting code
 * plus calls recorded by a fake window. The last group runs the application's setup step, where
 * one shared log shows the order of scheme registration and window building. Code that touches the
 * shell's windows goes through on_main.
 */
#include "app/second_instance.hpp"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/deep_links.hpp"
#include "app/identity.hpp"
#include "app/startup.hpp"
#include "fakes/fake_platform.hpp"
#include "signin/pending_auth.hpp"
#include "signin/signin_link.hpp"

namespace kestrune::app {
namespace {

const std::string kProgram = "/opt/kestrune/kestrune";
// 43 characters, with both '-' and '_' among them. The rejected variants further down are cut from
// this value, so changing its length or alphabet changes what those rows prove.
const std::string kCode = "Ab9-_zZ0aBcDeFgHiJkLmNoPqRsTuVwXyZ012345678";
// Also 43 characters, but different from kCode, so a test can tell which of two links won.
const std::string kOtherCode = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFG";
// Built from kCode during static initialization, which runs from top to bottom within a file, so
// it has to stay below it.
const std::string kLink = "kestrune://auth?code=" + kCode;
// The form in which the fake window records a script call: the operation's name, a colon, then the
// script text.
const std::string kEvent = "evaluate_script:window.dispatchEvent(new Event('kestrune-desktop-auth'))";
const std::vector<std::string> kSchemes{"kestrune"};
// The three calls of one bring-forward, in order. A log equal to this also proves that no page
// event was sent.
const std::vector<std::string> kForward{"unminimize", "show", "focus"};

using Notifications = std::vector<std::vector<std::string>>;

// ---- the one-argument rule ----

struct ArgumentRow {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there.
    std::string name;
    std::vector<std::string> arguments;
    // The expected result; nullopt means that the command line counts as carrying no link.
    std::optional<std::string> link;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the row type's namespace.
std::ostream& operator<<(std::ostream& out, const ArgumentRow& row) {
    return out << row.name;
}

class DeepLinkArgument : public ::testing::TestWithParam<ArgumentRow> {};

TEST_P(DeepLinkArgument, OnlyASingleAbsoluteLinkOfAConfiguredSchemeCounts) {
    EXPECT_EQ(deep_link_argument(GetParam().arguments, kSchemes), GetParam().link);
}

// The rows come at the rule from several sides. Length: an empty list, the program alone, and
// three entries are refused, even when the two extra ones are the same link. Scheme: it must match
// as a whole, so "kestrunex" and "kestrune-app" fail although both begin with "kestrune". Form:
// the last row has the right scheme, but its '[' is never closed, so it does not parse.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, DeepLinkArgument,
    ::testing::Values(
        ArgumentRow{"NoArgumentsAtAll", {}, std::nullopt},
        ArgumentRow{"ProgramOnly", {kProgram}, std::nullopt},
        ArgumentRow{"OneSignInLink", {kProgram, kLink}, kLink},
        // The parser lowers the scheme; the link is handed on as it was written.
        ArgumentRow{
            "SchemeInCapitals", {kProgram, "KESTRUNE://auth?code=" + kCode}, "KESTRUNE://auth?code=" + kCode},
        // Which links of the scheme carry a code is the sign-in handler's business.
        ArgumentRow{"AnyLinkOfTheScheme", {kProgram, "kestrune://login"}, "kestrune://login"},
        ArgumentRow{"TwoLinks", {kProgram, kLink, kLink}, std::nullopt},
        ArgumentRow{"LinkAndAnotherArgument", {kProgram, kLink, "--verbose"}, std::nullopt},
        ArgumentRow{"WebAddress", {kProgram, "https://localhost:8443/kestrune?code=" + kCode}, std::nullopt},
        ArgumentRow{"LocalContentScheme", {kProgram, "kestrune-app://localhost/index.html"}, std::nullopt},
        ArgumentRow{"SchemeAsPrefixOfAnother", {kProgram, "kestrunex://auth?code=" + kCode}, std::nullopt},
        ArgumentRow{"RelativeReference", {kProgram, "auth?code=" + kCode}, std::nullopt},
        ArgumentRow{"FilePath", {kProgram, "/home/user/kestrune"}, std::nullopt},
        ArgumentRow{"EmptyArgument", {kProgram, ""}, std::nullopt},
        ArgumentRow{"NotAValidUrl", {kProgram, "kestrune://[::1/auth"}, std::nullopt}),
    [](const auto& row) { return row.param.name; });

// ---- the facility ----

class DeepLinkFacilityTest : public ::testing::Test {
  protected:
    // Both subscribers write to the fixture, not to the local object, so their captures stay valid
    // when the facility is returned. Without a second argument the registration function is empty,
    // which is the case of having no backend.
    DeepLinkFacility facility(std::vector<std::string> process_arguments,
                              SchemeRegistration registration = {}) {
        DeepLinkFacility made(kSchemes, std::move(process_arguments), std::move(registration));
        made.subscribe([this](const std::vector<std::string>& links) { first_.push_back(links); });
        made.subscribe([this](const std::vector<std::string>& links) { second_.push_back(links); });
        return made;
    }

    Notifications first_;
    Notifications second_;
};

TEST_F(DeepLinkFacilityTest, LaunchLinkIsTheProcesssOnlyArgument) {
    auto links = facility({kProgram, kLink});
    EXPECT_EQ(links.launch_links(), std::optional<std::vector<std::string>>(std::vector<std::string>{kLink}));
    // Handed to the link handler by the setup step, never as a notification.
    EXPECT_TRUE(first_.empty());
}

TEST_F(DeepLinkFacilityTest, NoLaunchLinkUnlessTheRuleFindsOne) {
    // The lists have 1, 3 and 2 entries, so the size printed on failure tells which one it was.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {kProgram}, {kProgram, kLink, kLink}, {kProgram, "https://localhost/kestrune"}}) {
        auto links = facility(arguments);
        EXPECT_FALSE(links.launch_links().has_value()) << arguments.size();
    }
}

// Two offers give each subscriber two notifications of one link each, in the order offered; links
// are not gathered into one list.
TEST_F(DeepLinkFacilityTest, OfferedLinkReachesEverySubscriberAsAListOfOne) {
    auto links = facility({kProgram});
    const std::string later = "kestrune://auth?code=" + kOtherCode;
    EXPECT_TRUE(links.offer_arguments(std::vector<std::string>{kProgram, kLink}));
    EXPECT_TRUE(links.offer_arguments(std::vector<std::string>{kProgram, later}));
    const Notifications expected{{kLink}, {later}};
    EXPECT_EQ(first_, expected);
    EXPECT_EQ(second_, expected);
}

TEST_F(DeepLinkFacilityTest, OtherCommandLinesReachNobody) {
    // The process itself was launched with a valid link, so the empty logs also show that refused
    // offers do not bring the launch link back as a notification.
    auto links = facility({kProgram, kLink});
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {kProgram}, {kProgram, kLink, kLink}, {kProgram, "https://example.com/"}, {}}) {
        EXPECT_FALSE(links.offer_arguments(arguments)) << arguments.size();
    }
    EXPECT_TRUE(first_.empty());
    EXPECT_TRUE(second_.empty());
}

TEST_F(DeepLinkFacilityTest, RegistrationGoesToTheBackendWithItsAnswer) {
    std::vector<std::string> asked;
    DeepLinkFacility links(kSchemes, {kProgram},
                           [&](std::string_view scheme) -> std::expected<void, std::string> {
                               // Copies the text, because a string_view does not own the
                               // characters it points to.
                               asked.emplace_back(scheme);
                               return std::unexpected(std::string("no handler database"));
                           });
    const auto registered = links.register_scheme("kestrune");
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error(), "no handler database");
    EXPECT_EQ(asked, std::vector<std::string>{"kestrune"});
}

TEST_F(DeepLinkFacilityTest, WithoutABackendRegistrationFailsWithAText) {
    auto links = facility({kProgram});
    const auto registered = links.register_scheme("kestrune");
    ASSERT_FALSE(registered.has_value());
    EXPECT_FALSE(registered.error().empty());
}

// ---- the second-instance handler ----

class SecondInstanceTest : public ::testing::Test {
  protected:
    // The callback uses pending_ and shell_. Both are declared before links_, so they are
    // destroyed after it and outlive the stored callback.
    SecondInstanceTest() {
        links_.subscribe([this](const std::vector<std::string>& notification) {
            signin::handle_signin_notification(notification, pending_, shell_);
        });
    }

    void second_start(std::vector<std::string> arguments) {
        // Capturing by reference is enough here because on_main finishes the work before it
        // returns.
        shell_.on_main([&] { handle_second_instance(arguments, links_, shell_); });
    }

    fakes::FakeShell shell_;
    signin::PendingAuth pending_;
    // Stands for the instance already running: its own command line has no link, and it has no
    // registration backend.
    DeepLinkFacility links_{kSchemes, {kProgram}, {}};
    // Not yet known to the shell. Each test adds it by itself, which lets one test run without a
    // main window.
    std::shared_ptr<fakes::FakeWindow> window_ = std::make_shared<fakes::FakeWindow>("main");
};

TEST_F(SecondInstanceTest, SignInLinkIsStoredThePageToldAndTheWindowBroughtForward) {
    shell_.add_window(window_);
    second_start({kProgram, kLink});
    EXPECT_EQ(pending_.take(), kCode);
    // Taking the code empties the store, so a second take finds nothing.
    EXPECT_EQ(pending_.take(), std::nullopt);
    // The link first (the sign-in handler brings the window forward and tells the page), then the window.
    EXPECT_EQ(window_->calls(), (std::vector<std::string>{"unminimize", "show", "focus", kEvent, "unminimize",
                                                          "show", "focus"}));
}

struct ForwardOnlyRow {
    std::string name;
    std::vector<std::string> arguments;
};

std::ostream& operator<<(std::ostream& out, const ForwardOnlyRow& row) {
    return out << row.name;
}

// Adds the parameter through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class SecondInstanceForwardOnly : public SecondInstanceTest,
                                  public ::testing::WithParamInterface<ForwardOnlyRow> {};

TEST_P(SecondInstanceForwardOnly, WindowComesForwardAndNoCodeIsStored) {
    shell_.add_window(window_);
    second_start(GetParam().arguments);
    EXPECT_EQ(window_->calls(), kForward);
    EXPECT_EQ(pending_.take(), std::nullopt);
}

// The first three rows fail the argument rule, so the sign-in handler is not notified. The last
// three are proper links of the scheme that the handler turns down. kCode.substr(1) has 42
// characters, one too few; adding "+" makes 43 again, so that row fails on the character and not
// on the length.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SecondInstanceForwardOnly,
    ::testing::Values(ForwardOnlyRow{"NoArgument", {kProgram}},
                      ForwardOnlyRow{"TwoArguments", {kProgram, kLink, kLink}},
                      ForwardOnlyRow{"WebAddress", {kProgram, "https://localhost:8443/kestrune"}},
                      ForwardOnlyRow{"ShortCode", {kProgram, "kestrune://auth?code=" + kCode.substr(1)}},
                      ForwardOnlyRow{"CodeWithPlus",
                                     {kProgram, "kestrune://auth?code=" + kCode.substr(1) + "+"}},
                      ForwardOnlyRow{"OtherHost", {kProgram, "kestrune://login?code=" + kCode}}),
    [](const auto& row) { return row.param.name; });

TEST_F(SecondInstanceTest, AValidLinkReplacesAWaitingCode) {
    shell_.add_window(window_);
    second_start({kProgram, "kestrune://auth?code=" + kOtherCode});
    second_start({kProgram, kLink});
    EXPECT_EQ(pending_.take(), kCode);
}

TEST_F(SecondInstanceTest, MalformedLinkLeavesAWaitingCodeInPlace) {
    shell_.add_window(window_);
    second_start({kProgram, kLink});
    // The code parameter appears twice, and the second value would be valid alone. It must neither
    // be picked out nor clear the code stored by the first start.
    second_start({kProgram, "kestrune://auth?code=short&code=" + kOtherCode});
    EXPECT_EQ(pending_.take(), kCode);
}

TEST_F(SecondInstanceTest, WithoutAMainWindowOnlyTheLinkIsHandled) {
    // The shell does have a window, but under another label, so this shows that the main window is
    // looked up by label and no other one takes its place.
    auto other = std::make_shared<fakes::FakeWindow>("other");
    shell_.add_window(other);
    second_start({kProgram, kLink});
    EXPECT_EQ(pending_.take(), kCode);
    EXPECT_TRUE(other->calls().empty());
}

TEST_F(SecondInstanceTest, EveryWindowOperationIsTriedWhateverBecameOfTheOneBefore) {
    // The fake still records an operation that fails, so three entries mean that no failure cut
    // the sequence short.
    window_->fail_operations({"unminimize", "show", "focus"});
    shell_.add_window(window_);
    second_start({kProgram});
    EXPECT_EQ(window_->calls(), kForward);
}

// ---- the setup step with a launch link ----

// Builds the main window as a fake that the shell then finds; logs when.
class RecordingWindowBuilder : public platform::WindowBuilder {
  public:
    RecordingWindowBuilder(fakes::FakeShell& shell, std::vector<std::string>& log)
        : shell_(shell), log_(log) {}

    std::expected<void, std::string> build_window(const platform::WindowDescription& description,
                                                  platform::NavigationRule) override {
        log_.push_back("window " + description.label);
        window = std::make_shared<fakes::FakeWindow>(description.label);
        shell_.add_window(window);
        return {};
    }

    // Null until build_window has run. Shared with the shell, so the tests read the same call log
    // that the application writes to.
    std::shared_ptr<fakes::FakeWindow> window;

  private:
    fakes::FakeShell& shell_;
    std::vector<std::string>& log_;
};

class LaunchLinkTest : public ::testing::Test {
  protected:
    // The registration callback logs before it decides whether to fail, so the log reads the same
    // either way. It captures the fixture, so the returned facility must not outlive the test.
    DeepLinkFacility launched_with(std::vector<std::string> arguments, bool registration_fails = false) {
        return DeepLinkFacility(
            kSchemes, std::move(arguments),
            [this, registration_fails](std::string_view scheme) -> std::expected<void, std::string> {
                log_.push_back("register " + std::string(scheme));
                if (registration_fails) {
                    return std::unexpected(std::string("no handler database"));
                }
                return {};
            });
    }

    fakes::FakeShell shell_;
    fakes::FakeOpener opener_;
    fakes::FakeFolderPicker picker_;
    fakes::FakeDragSource drag_source_;
    fakes::FakeKnownFolders folders_{std::nullopt, std::nullopt};
    fakes::FakeLog debug_log_;
    // Members are built in declaration order, so this must stay below the fakes passed to it.
    Application app_{identity(),
                     PlatformServices{shell_, opener_, picker_, drag_source_, folders_, debug_log_}};
    std::vector<std::string> log_;
    // Shares log_ with the registration callback; that is what makes the order of the two steps
    // visible in one list.
    RecordingWindowBuilder windows_{shell_, log_};
};

TEST_F(LaunchLinkTest, CodeWaitsForThePageWithoutAnEventAndLaterLinksReachTheWindow) {
    auto links = launched_with({kProgram, kLink});
    ASSERT_TRUE(shell_.on_main([&] { return app_.setup(windows_, links); }).has_value());
    EXPECT_EQ(log_, (std::vector<std::string>{"register kestrune", "window main"}));
    ASSERT_NE(windows_.window, nullptr);
    // Handled before the window existed: no window operation, no page event.
    EXPECT_TRUE(windows_.window->calls().empty());
    // This take also empties the store. The second start below uses the same link, so without it
    // the final check could pass on the launch link's code.
    EXPECT_EQ(app_.context().pending_auth.take(), kCode);

    // The listener was subscribed by the setup step: a second start's link reaches the page.
    shell_.on_main([&] { handle_second_instance(std::vector<std::string>{kProgram, kLink}, links, shell_); });
    EXPECT_EQ(windows_.window->calls(), (std::vector<std::string>{"unminimize", "show", "focus", kEvent,
                                                                  "unminimize", "show", "focus"}));
    EXPECT_EQ(app_.context().pending_auth.take(), kCode);
}

TEST_F(LaunchLinkTest, ARegistrationFailureIsIgnored) {
    auto links = launched_with({kProgram, kLink}, true);
    // Setup must still succeed, build the window and store the launch code after the failed
    // registration.
    ASSERT_TRUE(shell_.on_main([&] { return app_.setup(windows_, links); }).has_value());
    EXPECT_EQ(log_, (std::vector<std::string>{"register kestrune", "window main"}));
    EXPECT_EQ(app_.context().pending_auth.take(), kCode);
}

TEST_F(LaunchLinkTest, StartingWithoutALinkLeavesNoCode) {
    // Carries a well-formed code in a web address, so the scheme alone keeps it from being stored.
    auto links = launched_with({kProgram, "https://localhost:8443/kestrune?code=" + kCode});
    ASSERT_TRUE(shell_.on_main([&] { return app_.setup(windows_, links); }).has_value());
    EXPECT_EQ(app_.context().pending_auth.take(), std::nullopt);
    EXPECT_TRUE(windows_.window->calls().empty());
}

}  // namespace
}  // namespace kestrune::app
