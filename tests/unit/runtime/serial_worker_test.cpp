// The library worker: one thread, jobs in the order posted, and a bounded stop that lets the job under way
// finish and drops the rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/serial_worker.hpp"

namespace kestrune::runtime {
namespace {

using namespace std::chrono_literals;

TEST(SerialWorker, RunsJobsOneAtATimeInTheOrderPostedOnItsOwnThread) {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    int running = 0;
    int most_at_once = 0;
    std::promise<void> last_done;
    {
        SerialWorker worker;
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(worker.post([&, i] {
                {
                    std::lock_guard lock(mutex);
                    // Two overlapping jobs would raise running to 2 and leave that peak in
                    // most_at_once. The sleep that follows, taken without the lock, gives such an
                    // overlap time to show.
                    most_at_once = std::max(most_at_once, ++running);
                }
                std::this_thread::sleep_for(100us);
                std::lock_guard lock(mutex);
                --running;
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
                if (i == 19) {
                    last_done.set_value();
                }
            }));
        }
        // Holds the worker in scope until job 19 has reported, so its destruction cannot cut the
        // list short.
        last_done.get_future().wait();
    }
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) {
        expected[static_cast<std::size_t>(i)] = i;
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(most_at_once, 1);
    // front() on an empty vector is undefined, so the test ends here if no job ran.
    ASSERT_FALSE(threads.empty());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    for (const auto& thread : threads) {
        EXPECT_EQ(thread, threads.front());
    }
}

TEST(SerialWorker, StopLetsTheJobUnderWayFinishDropsTheQueuedAndRefusesLaterJobs) {
    SerialWorker worker;
    std::promise<void> started;
    std::promise<void> release;
    // A shared future can be copied, so the job captures its own copy by value.
    auto released = release.get_future().share();
    bool finished = false;
    bool queued_ran = false;
    ASSERT_TRUE(worker.post([&, released] {
        started.set_value();
        released.wait();
        finished = true;
    }));
    ASSERT_TRUE(worker.post([&] { queued_ran = true; }));
    // The first job must be under way before stop is called. Otherwise stop could drop it with the
    // queued one, and finished would never become true.
    started.get_future().wait();

    // The bound passes while the job is still writing: stop says the worker is not idle yet.
    EXPECT_FALSE(worker.stop(20ms));
    // The timed-out stop still counts: the worker refuses new jobs although its thread is busy.
    EXPECT_FALSE(worker.post([&] { queued_ran = true; }));
    release.set_value();
    // A second stop is allowed and waits for the same job, which can now end. The plain bools are
    // read only after it reports true, when the worker no longer writes them.
    EXPECT_TRUE(worker.stop(60s));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(queued_ran);
}

TEST(SerialWorker, DroppedJobsAreDestroyedSoTheirCallsCanBeAnswered) {
    auto capture = std::make_shared<int>(1);
    std::weak_ptr<int> watch = capture;
    SerialWorker worker;
    std::promise<void> release;
    auto released = release.get_future().share();
    ASSERT_TRUE(worker.post([released] { released.wait(); }));
    // Moving the pointer in makes the closure its only owner, so watch expires exactly when the
    // closure is destroyed.
    ASSERT_TRUE(worker.post([capture = std::move(capture)] {}));
    // Holds for certain because the first job still blocks the single thread, which keeps this one
    // in the queue.
    EXPECT_FALSE(watch.expired());
    release.set_value();
    EXPECT_TRUE(worker.stop(60s));
    // The closure has to be gone once stop reports true, whether its job got a turn after the
    // release or was dropped.
    EXPECT_TRUE(watch.expired());
}

TEST(SerialWorker, AThrowingJobDoesNotStopTheWorker) {
    SerialWorker worker;
    std::promise<void> ran;
    ASSERT_TRUE(worker.post([] { throw std::runtime_error("disk on fire"); }));
    ASSERT_TRUE(worker.post([&] { ran.set_value(); }));
    // The wait is bounded so that a worker killed by the exception gives a failure rather than a
    // hang.
    EXPECT_EQ(ran.get_future().wait_for(60s), std::future_status::ready);
}

}  // namespace
}  // namespace kestrune::runtime
