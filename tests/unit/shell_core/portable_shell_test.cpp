#include "shell_core/portable_shell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fakes/fake_platform.hpp"

namespace kestrune::shell_core {
namespace {

using namespace std::chrono_literals;

// What the backend's side of the shell sees: its wake-ups and the failures reported to it.
struct LoopSide {
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    int wakes_taken = 0;
    std::vector<std::string> failures;
};

// A backend's shell as the tests play it: the test's own thread is the main thread, and it runs the queue
// when a wake-up has come, as a backend's event loop does.
class LoopShell final : public PortableShell {
  public:
    explicit LoopShell(LoopSide& side)
        : PortableShell(
              [&side] {
                  std::lock_guard lock(side.mutex);
                  ++side.wakes;
                  side.woken.notify_all();
              },
              [&side](std::string_view failure) {
                  std::lock_guard lock(side.mutex);
                  side.failures.emplace_back(failure);
              }),
          side_(side) {}

    // Waits (a few seconds at most) for a wake-up not yet answered, then runs the queue. False when none
    // came.
    bool run_when_woken() {
        {
            std::unique_lock lock(side_.mutex);
            if (!side_.woken.wait_for(lock, 5s, [&] { return side_.wakes > side_.wakes_taken; })) {
                return false;
            }
            side_.wakes_taken = side_.wakes;
        }
        run_main_queue();
        return true;
    }

  private:
    LoopSide& side_;
};

// Tells its owner when it is destroyed: work destroyed unrun must let its waiting side know.
struct DestroyFlag {
    std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
    std::shared_ptr<int> guard = std::shared_ptr<int>(new int(0), [flag = destroyed](int* value) {
        *flag = true;
        delete value;
    });
};

template <class T>
bool ready_soon(const std::future<T>& future) {
    return future.wait_for(5s) == std::future_status::ready;
}

class PortableShellTest : public testing::Test {
  protected:
    int wakes() {
        std::lock_guard lock(side_.mutex);
        return side_.wakes;
    }
    std::vector<std::string> failures() {
        std::lock_guard lock(side_.mutex);
        return side_.failures;
    }

    LoopSide side_;
    LoopShell shell_{side_};
    fakes::FakeLog log_;
};

TEST_F(PortableShellTest, WorkFromATaskRunsOnTheMainThreadOnlyWhenTheLoopRunsItInOrder) {
    std::vector<int> ran;
    std::vector<std::thread::id> ran_on;
    std::promise<void> queued;
    shell_.spawn([&] {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(shell_.run_on_main([&, i] {
                ran.push_back(i);
                ran_on.push_back(std::this_thread::get_id());
            }));
        }
        queued.set_value();
    });
    ASSERT_TRUE(ready_soon(queued.get_future()));
    EXPECT_TRUE(ran.empty()) << "queued work waits for the main thread";
    EXPECT_EQ(wakes(), 3) << "each piece wakes the loop";

    while (ran.size() < 3) {
        ASSERT_TRUE(shell_.run_when_woken());
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    for (const auto thread : ran_on) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
}

TEST_F(PortableShellTest, WorkThatThrowsIsReportedToTheBackendAndTheRestStillRuns) {
    bool later_ran = false;
    ASSERT_TRUE(shell_.run_on_main([] { throw std::runtime_error("disk on fire"); }));
    ASSERT_TRUE(shell_.run_on_main([] { throw 7; }));
    ASSERT_TRUE(shell_.run_on_main([&] { later_ran = true; }));
    ASSERT_TRUE(shell_.run_when_woken());
    EXPECT_TRUE(later_ran);
    EXPECT_EQ(failures(), (std::vector<std::string>{"disk on fire", "unknown error"}));
}

TEST_F(PortableShellTest, OnceClosedTheQueueRefusesWorkAndQueuedWorkIsDestroyedUnrun) {
    bool ran = false;
    DestroyFlag queued;
    ASSERT_TRUE(shell_.run_on_main([&ran, guard = queued.guard] { ran = true; }));
    queued.guard.reset();
    const int wakes_before = wakes();

    shell_.close_main_queue();
    EXPECT_TRUE(*queued.destroyed) << "accepted work goes when the loop ends, unrun";

    DestroyFlag refused;
    const auto answer = shell_.run_on_main([&ran, guard = refused.guard] { ran = true; });
    refused.guard.reset();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "The application is closing");
    EXPECT_TRUE(*refused.destroyed) << "refused work is not kept";
    EXPECT_EQ(wakes(), wakes_before) << "nothing wakes a loop that has ended";
    EXPECT_FALSE(ran);
}

// A picker as a backend keeps one open: the completion is held until the user answers, or until the end of
// the pending work cancels it.
struct OpenPicker {
    std::function<void(int)> done;
};

TEST_F(PortableShellTest, TheEndClosesTheQueueThenRunsTheCancellersInOrderThenWaitsForTheTasks) {
    OpenPicker picker;
    std::promise<int> picked;
    std::promise<std::expected<void, std::string>> asked_after;
    // As a task command opens its picker: from a task, on the main thread, with a completion that hands the
    // rest of the command to the blocking pool.
    shell_.spawn([&] {
        (void)shell_.run_on_main([&] {
            picker.done = [&](int answer) {
                shell_.spawn_blocking([&, answer] {
                    picked.set_value(answer);
                    asked_after.set_value(shell_.run_on_main([] {}));
                });
            };
        });
    });
    ASSERT_TRUE(shell_.run_when_woken());
    ASSERT_TRUE(picker.done) << "the picker is open";

    std::vector<std::string> steps;
    const std::function<void()> cancellers[] = {
        [&] {
            const auto queue = shell_.run_on_main([] {});
            steps.push_back(queue ? "cancel pickers: queue open" : "cancel pickers: queue closed");
            EXPECT_TRUE(shell_.on_main_thread());
            std::exchange(picker.done, nullptr)(-1);  // answered as dismissed
        },
        [&] { steps.push_back("cancel drags"); },
    };
    EXPECT_TRUE(shell_.end_pending_work(cancellers, log_, 5s));

    EXPECT_EQ(steps, (std::vector<std::string>{"cancel pickers: queue closed", "cancel drags"}));
    auto answer = picked.get_future();
    ASSERT_TRUE(ready_soon(answer)) << "the task has ended: its answer is in";
    EXPECT_EQ(answer.get(), -1);
    EXPECT_EQ(asked_after.get_future().get(), std::unexpected("The application is closing"));
    EXPECT_EQ(log_.messages(), (std::vector<std::string>{"the background tasks have ended"}));

    DestroyFlag late;
    bool late_ran = false;
    shell_.spawn([&late_ran, guard = late.guard] { late_ran = true; });
    late.guard.reset();
    EXPECT_TRUE(*late.destroyed);
    EXPECT_FALSE(late_ran) << "the runtime takes no work once the end has come";
}

TEST_F(PortableShellTest, WorkStillRunningAfterTheLimitIsLeftRunningAndTheLogSaysSo) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    shell_.spawn_blocking([&started, released] {
        started.set_value();
        released.wait();
    });
    ASSERT_TRUE(ready_soon(started.get_future()));

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(shell_.end_pending_work({}, log_, 100ms));
    const auto waited = std::chrono::steady_clock::now() - asked;
    EXPECT_GE(waited, 100ms);
    EXPECT_LT(waited, 5s);
    EXPECT_EQ(
        log_.messages(),
        (std::vector<std::string>{"background work still runs after the time allowed; ending without it"}));

    release.set_value();  // the application would end the process here; the test lets the work end instead
}

}  // namespace
}  // namespace kestrune::shell_core
