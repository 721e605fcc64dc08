// The portable start-up on a fake backend: the order of the steps, a later start handing over, the failures
// that end a start, and a running application that takes a later start's sign-in link.

#include "app/run_application.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/fake_backend.hpp"
#include "fakes/reply_log.hpp"
#include "fakes/test_identity.hpp"

namespace kestrune::app {
namespace {

// The expected texts below depend on this identity: KESTRUNE in the log and error lines, kestrune
// as the registered scheme.
const app::Identity kIdentity = fakes::test_identity();
const std::string kProgram = "/opt/kestrune/kestrune";
const std::string kCode = "Ab9-_zZ0aBcDeFgHiJkLmNoPqRsTuVwXyZ012345678";

using Events = std::vector<std::string>;

struct Ended {
    int status = -1;
    std::string errors;
};

// Lends the backend to the start and returns once the start has ended, so a test sets up the fake
// beforehand and reads its recorded events afterwards. The error stream is captured as text
// because a failed start reports there as well as through its status.
Ended run(fakes::FakeBackend& backend) {
    std::ostringstream errors;
    const int status = run_application(backend, kIdentity, errors);
    return {status, errors.str()};
}

TEST(RunApplication, AsksForEachFacilityInTheStartUpOrderThenSetsUpAndRunsTheLoop) {
    fakes::FakeBackend backend;
    const Ended ended = run(backend);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.errors, "");
    // The whole list is compared, so a missing, extra or swapped step fails. The claim stands
    // before every facility so that a start which hands over has built nothing yet, and later
    // starts are listened for only after the commands are served.
    EXPECT_EQ(backend.events(), (Events{
                                    "connect",
                                    "single_instance",
                                    "single_instance.claim",
                                    "scheme_registrar",  // the deep-link facility
                                    "opener",
                                    "folder_picker",
                                    "drag_source",
                                    "known_folders",
                                    "shell",
                                    "serve_commands",  // the shared state and command table exist by now
                                    "single_instance.on_later_start",
                                    "setup",
                                    "register_scheme kestrune",
                                    "build_window main",
                                    "event_loop",
                                    "event_loop ended",
                                }));
    // The debug log names the start and, once the library work is done, the end; the link's code is
    // nowhere in it.
    ASSERT_EQ(backend.fake_log.messages().size(), 2u);
    // Only the beginning is compared, which leaves the rest of the line free to change.
    EXPECT_TRUE(backend.fake_log.text().starts_with("starting KESTRUNE ")) << backend.fake_log.text();
    EXPECT_EQ(backend.fake_log.messages().back(), "ended");
}

TEST(RunApplication, ALaterStartHandsOverAndEndsWithTheRunningInstancesAnswer) {
    fakes::FakeBackend backend({kProgram, "kestrune://auth?code=" + kCode});
    // The number is the running instance's answer, and it becomes this start's own exit status: 0
    // here, so the start ends with 0 and writes no error.
    backend.claim = platform::HandedOver{0};
    const Ended ended = run(backend);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.errors, "");
    // Nothing is built: no facility, no command table, no window, no loop.
    EXPECT_EQ(backend.events(), (Events{"connect", "single_instance", "single_instance.claim"}));
    // The whole log is compared, so a line that quoted the handed-over link, and with it the code,
    // would fail here.
    EXPECT_EQ(backend.fake_log.messages(),
              Events{"another instance runs; this start's command line was handed over to it"});
}

// One failing start. Each row sets just one of the two failures, and last_event names the step
// that failed, after which no further step may be recorded.
struct FailureRow {
    std::string name;
    std::optional<std::string> connect_failure;
    std::optional<std::string> window_failure;
    std::string last_event;
};

// GoogleTest prints a parameter through this operator; without it a failing row would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const FailureRow& row) {
    return out << row.name;
}

class RunApplicationFailure : public ::testing::TestWithParam<FailureRow> {};

TEST_P(RunApplicationFailure, EndsWithTheErrorAndStatusOne) {
    const FailureRow& row = GetParam();
    fakes::FakeBackend backend;
    backend.connect_failure = row.connect_failure;
    backend.window_failure = row.window_failure;
    const Ended ended = run(backend);
    EXPECT_EQ(ended.status, 1);
    // Picks whichever failure the row sets. For NoDisplay the full expected line is "error while
    // running KESTRUNE: cannot open the display" and a line end.
    const std::string why = row.connect_failure.value_or(row.window_failure.value_or(""));
    EXPECT_EQ(ended.errors, "error while running KESTRUNE: " + why + "\n");
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(backend.events().empty());
    EXPECT_EQ(backend.events().back(), row.last_event);
}

INSTANTIATE_TEST_SUITE_P(Starts, RunApplicationFailure,
                         ::testing::Values(FailureRow{"NoDisplay", "cannot open the display", std::nullopt,
                                                      "connect"},
                                           // The loop ends at once: no event_loop step.
                                           FailureRow{"WindowNotCreated", std::nullopt,
                                                      "the web view could not be made", "build_window main"}),
                         [](const auto& row) { return row.param.name; });

TEST(RunApplication, ALaterStartsSignInLinkReachesTheRunningPageThroughTheCommandTable) {
    fakes::FakeBackend backend;
    backend.later_starts = {{kProgram, "kestrune://auth?code=" + kCode}};
    fakes::ReplyLog replies;
    backend.during_loop = [&](fakes::FakeBackend& running) {
        auto window = running.main_window();
        ASSERT_NE(window, nullptr);
        window->set_address("https://farrowdeck.com/kestrune");
        base::Call call{
            .command = "take_auth_code",
            .input = base::JsonInput{"{}"},
            .page = base::CallingPage{window},
            .reply = replies.slot(),
        };
        EXPECT_TRUE(running.commands().dispatch(call));
    };
    ASSERT_EQ(run(backend).status, 0);

    ASSERT_EQ(replies.count(), 1u);
    EXPECT_EQ(replies.replies()[0], base::Reply("\"" + kCode + "\""));
    EXPECT_EQ(backend.main_window()->calls(),
              (Events{"unminimize", "show", "focus",
                      "evaluate_script:window.dispatchEvent(new Event('kestrune-desktop-auth'))",
                      "unminimize", "show", "focus"}));
}

// A raw body's first part meets the named command's page check before any buffer exists.
TEST(RunApplication, TheTransportReachesEachCommandsPageCheck) {
    fakes::FakeBackend backend;
    backend.during_loop = [&](fakes::FakeBackend& running) {
        auto window = running.main_window();
        ASSERT_NE(window, nullptr);
        window->set_address("https://farrowdeck.com/kestrune");
        EXPECT_TRUE(running.commands().check_page("save_sample", window.get()).has_value());
        // The same window is now on another path of the same host and is refused, so the check has
        // to read the address at the time of the call.
        window->set_address("https://farrowdeck.com/");
        const auto refused = running.commands().check_page("prepare_drag", window.get());
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message, "Dragging is only available on Kestrune pages");
        // A call without a window must be answered with an error, not by reading through the null
        // pointer.
        const auto no_window = running.commands().check_page("save_sample", nullptr);
        ASSERT_FALSE(no_window.has_value());
        EXPECT_EQ(no_window.error().message, "Unknown page");
    };
    ASSERT_EQ(run(backend).status, 0);
}

}  // namespace
}  // namespace kestrune::app
