/*
 * Exercises a queue that takes callables from different threads and runs them in batches on
 * whichever thread calls run_queued. The tests push pieces that write to captured locals, call
 * run_queued by hand in place of a main thread, then check what ran. A callable given at
 * construction is the wake-up, called when a piece is accepted; the one given to run_queued
 * receives the text of a piece that threw. close() ends the exchange: waiting work is destroyed
 * unrun and later pushes return false.
 */
#include "runtime/main_thread_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrune::runtime {
namespace {

// Tells its owner when it is destroyed: work destroyed unrun must let its waiting side know.
struct DestroyFlag {
    std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
    // The deleter runs when the last copy of guard goes, so the flag turns true only after both
    // the test's copy and the one captured by the work are gone. It needs destroyed to be declared
    // first.
    std::shared_ptr<int> guard = std::shared_ptr<int>(new int(0), [flag = destroyed](int* value) {
        *flag = true;
        delete value;
    });
};

TEST(MainThreadQueue, RunsWorkInTheOrderItWasQueuedAndEachPieceOnce) {
    MainThreadQueue queue{[] {}};
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(queue.push([&ran, i] { ran.push_back(i); }));
    }
    queue.run_queued([](std::string_view) { FAIL(); });
    // The second run must find nothing; a piece that was kept would append its number again.
    queue.run_queued([](std::string_view) { FAIL(); });
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST(MainThreadQueue, WorkQueuedWhileRunningWaitsForTheNextRun) {
    MainThreadQueue queue{[] {}};
    std::vector<std::string> ran;
    queue.push([&] {
        ran.emplace_back("first");
        // This push happens inside run_queued, so run_queued can't hold a lock that push needs
        // while it calls a piece.
        queue.push([&] { ran.emplace_back("queued by the first"); });
    });
    queue.run_queued([](std::string_view) {});
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
    queue.run_queued([](std::string_view) {});
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "queued by the first"}));
}

TEST(MainThreadQueue, AThrowingPieceIsReportedAndTheRestStillRuns) {
    MainThreadQueue queue{[] {}};
    bool later_ran = false;
    std::vector<std::string> failures;
    queue.push([] { throw std::runtime_error("disk on fire"); });
    // An int has no what() to read, so the report falls back to a fixed text.
    queue.push([] { throw 7; });
    queue.push([&] { later_ran = true; });
    queue.run_queued([&](std::string_view text) { failures.emplace_back(text); });
    EXPECT_EQ(failures, (std::vector<std::string>{"disk on fire", "unknown error"}));
    EXPECT_TRUE(later_ran);
}

TEST(MainThreadQueue, CloseDestroysQueuedWorkUnrunAndRefusesMore) {
    MainThreadQueue queue{[] {}};
    DestroyFlag queued;
    bool ran = false;
    queue.push([&ran, guard = queued.guard] { ran = true; });
    // Leaves the queued piece as the only holder; with this copy alive the flag would stay false
    // after close().
    queued.guard.reset();
    queue.close();
    EXPECT_TRUE(*queued.destroyed);
    EXPECT_TRUE(queue.closed());

    DestroyFlag refused;
    EXPECT_FALSE(queue.push([&ran, guard = refused.guard] { ran = true; }));
    refused.guard.reset();
    EXPECT_TRUE(*refused.destroyed) << "refused work is destroyed, not kept";
    queue.run_queued([](std::string_view) {});
    EXPECT_FALSE(ran);
}

TEST(MainThreadQueue, WorkThatClosesTheQueueLeavesTheRestOfItsBatchUnrun) {
    MainThreadQueue queue{[] {}};
    bool second_ran = false;
    // close() is called here from within the running batch, so it can't wait for that batch to
    // end, and run_queued has to notice the closing before it takes the next piece.
    queue.push([&] { queue.close(); });
    queue.push([&] { second_ran = true; });
    queue.run_queued([](std::string_view) {});
    EXPECT_FALSE(second_ran);
}

TEST(MainThreadQueue, PushesFromManyThreadsAllArrive) {
    MainThreadQueue queue{[] {}};
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // A plain int is enough: the pushers only queue the increments, and this thread alone runs
    // them.
    int ran = 0;
    {
        std::vector<std::jthread> pushers;
        for (int t = 0; t < kThreads; ++t) {
            pushers.emplace_back([&] {
                for (int i = 0; i < kEach; ++i) {
                    queue.push([&ran] { ++ran; });
                }
            });
        }
        // The cap on rounds keeps a lost piece from looping forever. The loop may also end before
        // the pushers do.
        for (int rounds = 0; rounds < 1000 && ran < kThreads * kEach; ++rounds) {
            queue.run_queued([](std::string_view) {});
        }
    }
    // The pushers were joined at the end of the block, so all 4 * 500 = 2000 pieces are queued or
    // already run, and this run takes what is left.
    queue.run_queued([](std::string_view) {});
    EXPECT_EQ(ran, kThreads * kEach);
}

TEST(MainThreadQueue, WakesAfterEachPieceItAcceptsWithThePieceAlreadyQueued) {
    std::vector<int> ran;
    int wakes = 0;
    std::unique_ptr<MainThreadQueue> queue;
    // A main thread that answers each wake-up at once finds the work that woke it.
    queue = std::make_unique<MainThreadQueue>([&] {
        ++wakes;
        // Runs inside push(), so the piece must be queued before the wake-up, and no lock that
        // run_queued needs may be held during it.
        queue->run_queued([](std::string_view) { FAIL(); });
    });
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(queue->push([&ran, i] { ran.push_back(i); }));
        EXPECT_EQ(ran.size(), static_cast<std::size_t>(i + 1)) << "piece " << i;
    }
    EXPECT_EQ(wakes, 3);

    queue->close();
    EXPECT_FALSE(queue->push([&ran] { ran.push_back(99); }));
    EXPECT_EQ(wakes, 3) << "refused work wakes nothing";
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST(MainThreadQueue, NoWakeUpRunsOnceCloseHasReturned) {
    using namespace std::chrono_literals;
    std::atomic<bool> close_returned = false;
    std::atomic<int> late_wakes = 0;
    std::atomic<int> wakes = 0;
    MainThreadQueue queue{[&] {
        // Checked at both ends: here for a wake-up that starts after close() returned, and after
        // the sleep for one that began earlier and outlasted it.
        if (close_returned) {
            ++late_wakes;
        }
        ++wakes;
        std::this_thread::sleep_for(100us);  // a slow wake-up, so that close() meets one under way
        if (close_returned) {
            ++late_wakes;
        }
    }};
    std::atomic<bool> stop = false;
    {
        std::vector<std::jthread> pushers;
        for (int t = 0; t < 4; ++t) {
            pushers.emplace_back([&] {
                while (!stop) {
                    queue.push([] {});
                }
            });
        }
        // Waits until wake-ups are flowing, so that close() competes with busy pushers.
        while (wakes < 50) {
            std::this_thread::yield();
        }
        queue.close();
        close_returned = true;
        std::this_thread::sleep_for(5ms);  // the pushers keep trying, and are refused
        stop = true;
    }
    EXPECT_EQ(late_wakes, 0);
}

}  // namespace
}  // namespace kestrune::runtime
