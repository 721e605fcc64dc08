// The GTK shell's main-thread queue on the default main context: one source of its own, woken from any
// thread, runs the queue on the thread that iterates the context.

#include "backends/gtk/shell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

namespace kestrune::gtk {
namespace {

using namespace std::chrono_literals;

// Iterates the default context, blocking between events, until `done` holds or a few seconds have passed
// (a timer of its own ends the last wait). False when time ran out.
template <class Predicate>
bool iterate_until(Predicate done) {
    bool timed_out = false;
    const guint guard = g_timeout_add_seconds(
        5,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timed_out);
    while (!done() && !timed_out) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!timed_out) {
        g_source_remove(guard);
    }
    return done();
}

// Tells its owner when it is destroyed: work destroyed unrun must let its waiting side know.
struct DestroyFlag {
    std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
    std::shared_ptr<int> guard = std::shared_ptr<int>(new int(0), [flag = destroyed](int* value) {
        *flag = true;
        delete value;
    });
};

TEST(GtkShell, WorkQueuedFromAnotherThreadWakesTheWaitingLoopAndRunsOnItsThreadInOrder) {
    GtkShell shell;
    std::vector<int> ran;
    std::vector<std::thread::id> ran_on;
    std::jthread queuing([&] {
        std::this_thread::sleep_for(20ms);  // the loop is already waiting
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(shell.run_on_main([&, i] {
                ran.push_back(i);
                ran_on.push_back(std::this_thread::get_id());
            }));
        }
    });
    ASSERT_TRUE(iterate_until([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    for (const auto thread : ran_on) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
}

TEST(GtkShell, WorkQueuedByRunningWorkRunsOnALaterIteration) {
    GtkShell shell;
    std::vector<std::string> ran;
    ASSERT_TRUE(shell.run_on_main([&] {
        ran.emplace_back("first");
        EXPECT_TRUE(shell.run_on_main([&] { ran.emplace_back("queued by the first"); }));
    }));
    ASSERT_TRUE(iterate_until([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, (std::vector<std::string>{"first"})) << "one batch per iteration";
    ASSERT_TRUE(iterate_until([&] { return ran.size() == 2; })) << "the source was woken again";
    EXPECT_EQ(ran.back(), "queued by the first");
}

TEST(GtkShell, WorkThatThrowsIsReportedOnStandardErrorAndTheRestStillRuns) {
    GtkShell shell;
    bool later_ran = false;
    ASSERT_TRUE(shell.run_on_main([] { throw std::runtime_error("disk on fire"); }));
    ASSERT_TRUE(shell.run_on_main([&] { later_ran = true; }));
    ::testing::internal::CaptureStderr();
    const bool ran = iterate_until([&] { return later_ran; });
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ran);
    EXPECT_EQ(reported, "kestrune: work on the main thread failed: disk on fire\n");
}

TEST(GtkShell, OnceTheQueueIsClosedWorkIsRefusedAndWhatWasQueuedIsDestroyedUnrun) {
    GtkShell shell;
    bool ran = false;
    DestroyFlag queued;
    ASSERT_TRUE(shell.run_on_main([&ran, guard = queued.guard] { ran = true; }));
    queued.guard.reset();
    shell.close_main_queue();
    EXPECT_TRUE(*queued.destroyed);

    const auto refused = shell.run_on_main([&ran] { ran = true; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The application is closing");
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(ran);
}

TEST(GtkShell, AShellThatGoesLeavesNothingOnTheContext) {
    DestroyFlag queued;
    bool ran = false;
    {
        GtkShell shell;
        ASSERT_TRUE(shell.run_on_main([&ran, guard = queued.guard] { ran = true; }));
        queued.guard.reset();
    }
    EXPECT_TRUE(*queued.destroyed);
    EXPECT_FALSE(g_main_context_iteration(nullptr, FALSE)) << "nothing left to dispatch";
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kestrune::gtk
