// The async runtime: a fixed pool for tasks, a thread of its own for blocking work, and a stop
// that drops queued tasks unrun and waits for running ones.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "runtime/task_runtime.hpp"

namespace kestrune::runtime {
namespace {

// Reports through a promise when the work that holds it is destroyed.
struct DestructionSignal {
    // Keeps only a reference, so the promise must outlive the work that holds the signal.
    explicit DestructionSignal(std::promise<void>& destroyed) : destroyed_(destroyed) {}
    // A promise can be set once, and a second set_value would throw out of a destructor and end
    // the program. The tests therefore share one signal through a shared_ptr, so copying the work
    // doesn't fire it twice.
    ~DestructionSignal() { destroyed_.set_value(); }
    std::promise<void>& destroyed_;
};

TEST(TaskRuntime, RunsTasksOnWorkerThreads) {
    TaskRuntime runtime(2);
    std::promise<std::thread::id> ran;
    auto ran_on = ran.get_future();
    runtime.spawn([&] { ran.set_value(std::this_thread::get_id()); });
    // get() blocks until the task has run, so the test needs no other wait.
    EXPECT_NE(ran_on.get(), std::this_thread::get_id());
}

// Long enough for any loaded machine; a wait that runs out is a fault, not slowness.
constexpr auto kBound = std::chrono::seconds(30);

// Gives false when the bound runs out instead of hanging, so the caller can still release its
// blocked work and report the failure.
bool settles(std::future<void>& future) {
    return future.wait_for(kBound) == std::future_status::ready;
}

TEST(TaskRuntime, BlockingWorkDoesNotHoldTheWorkers) {
    // With a single worker, blocking work placed on it would keep the later task from running
    // until the release.
    TaskRuntime runtime(1);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> blocking_started;
    runtime.spawn_blocking([&, released] {
        blocking_started.set_value();
        released.wait();
    });
    auto started = blocking_started.get_future();
    ASSERT_TRUE(settles(started));

    // The only worker is free although the blocking work still waits.
    std::promise<void> task_ran;
    runtime.spawn([&] { task_ran.set_value(); });
    auto ran = task_ran.get_future();
    // The result is kept and checked only after the release and the stop, because stop() waits for
    // the blocking work and that work waits for the release.
    const bool ran_beside_the_blocking_work = settles(ran);
    release.set_value();
    runtime.stop();
    EXPECT_TRUE(ran_beside_the_blocking_work) << "the task waited for the blocking work";
}

TEST(TaskRuntime, StopDropsQueuedTasksUnrunAndWaitsForRunningOnes) {
    TaskRuntime runtime(1);
    std::promise<void> release_first;
    auto first_released = release_first.get_future().share();
    std::promise<void> first_started;
    std::atomic<bool> first_finished{false};
    runtime.spawn([&, first_released] {
        first_started.set_value();
        first_released.wait();
        first_finished = true;
    });
    // The only worker must be inside the first task before the stop; otherwise the first task
    // could still be queued and be dropped as well.
    first_started.get_future().wait();

    std::atomic<bool> second_ran{false};
    std::promise<void> second_destroyed;
    auto signal = std::make_shared<DestructionSignal>(second_destroyed);
    runtime.spawn([&second_ran, signal] { second_ran = true; });
    // Leaves the queued task as the only holder of the signal, so the promise is set when that
    // task is destroyed.
    signal.reset();

    // stop() doesn't return until the first task ends, and that task waits for this thread's
    // release, so calling it here directly would deadlock.
    std::thread stopper([&] { runtime.stop(); });
    // Waiting before the release fixes the order: a first task released earlier could let the
    // worker pick up the second one before stop() dropped it.
    second_destroyed.get_future().wait();  // dropped by stop while the first task still runs
    release_first.set_value();
    stopper.join();

    EXPECT_TRUE(first_finished);
    EXPECT_FALSE(second_ran);
}

TEST(TaskRuntime, StopWaitsForBlockingWork) {
    TaskRuntime runtime(1);
    std::promise<void> started;
    std::atomic<bool> finished{false};
    std::promise<void> release;
    auto released = release.get_future().share();
    runtime.spawn_blocking([&, released] {
        started.set_value();
        released.wait();
        finished = true;
    });
    started.get_future().wait();
    std::thread stopper([&] { runtime.stop(); });
    // The release may come before or after stop() begins to wait; either way finished must be true
    // once stop() has returned.
    release.set_value();
    stopper.join();
    EXPECT_TRUE(finished);
}

TEST(TaskRuntime, WorkGivenAfterStopIsDestroyedUnrun) {
    TaskRuntime runtime(1);
    runtime.stop();

    std::atomic<bool> ran{false};
    std::promise<void> task_destroyed;
    std::promise<void> blocking_destroyed;
    auto task_signal = std::make_shared<DestructionSignal>(task_destroyed);
    auto blocking_signal = std::make_shared<DestructionSignal>(blocking_destroyed);
    runtime.spawn([&ran, task_signal] { ran = true; });
    runtime.spawn_blocking([&ran, blocking_signal] { ran = true; });
    task_signal.reset();
    blocking_signal.reset();

    // These waits have no bound, so a runtime that kept refused work alive would hang the test
    // here.
    task_destroyed.get_future().wait();
    blocking_destroyed.get_future().wait();
    EXPECT_FALSE(ran);
}

TEST(TaskRuntime, ATaskThatThrowsDoesNotStopTheWorker) {
    // One worker means the second task depends on the thread that met the exception. An exception
    // leaving a thread's function would end the whole program, so it has to be caught around the
    // task.
    TaskRuntime runtime(1);
    runtime.spawn([] { throw std::runtime_error("task failed"); });
    std::promise<void> next_ran;
    runtime.spawn([&] { next_ran.set_value(); });
    auto ran = next_ran.get_future();
    EXPECT_TRUE(settles(ran)) << "the worker stopped after the task that threw";
    runtime.stop();
}

TEST(TaskRuntime, StopWithinReturnsOnceTheRunningWorkEnds) {
    using namespace std::chrono_literals;
    TaskRuntime runtime(2);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> task_started;
    std::promise<void> blocking_started;
    runtime.spawn([&, released] {
        task_started.set_value();
        released.wait();
    });
    runtime.spawn_blocking([&, released] {
        blocking_started.set_value();
        released.wait();
    });
    task_started.get_future().wait();
    blocking_started.get_future().wait();
    // Releases from another thread after a short delay, so that stop_within normally has to wait.
    // The one promise frees both the task and the blocking work, since they share its future.
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        release.set_value();
    });
    // The 30 s limit is far above the 50 ms delay, so false would mean that finished work wasn't
    // noticed.
    EXPECT_TRUE(runtime.stop_within(30s));
    releaser.join();
}

TEST(TaskRuntime, StopWithinGivesUpOnWorkThatKeepsRunning) {
    using namespace std::chrono_literals;
    TaskRuntime runtime(2);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> started;
    runtime.spawn([&, released] {
        started.set_value();
        released.wait();
    });
    // The task must be running before the stop, since a queued one would be dropped and leave
    // nothing to give up on.
    started.get_future().wait();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(runtime.stop_within(100ms));
    // Only the lower bound is checked, because a loaded machine may return later than 100 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms);
    // Work given after the stop is refused even though a task still runs.
    std::atomic<bool> ran = false;
    runtime.spawn_blocking([&] { ran = true; });
    release.set_value();  // the runtime's destructor then joins the task
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kestrune::runtime
