#pragma once
// The event loop, the main thread and the async runtime, and the one way a task waits for the main thread.

#include <atomic>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/window.hpp"

namespace kestrune::platform {

// Why a wait for the main thread ended without an answer.
struct MainThreadRefused {
    std::string text;  // the shell no longer takes main-thread work
};
struct MainThreadDropped {};  // the work, or the completion it handed on, went away unanswered
struct MainThreadFailed {
    std::string text;  // the work threw
};
using MainThreadWaitError = std::variant<MainThreadRefused, MainThreadDropped, MainThreadFailed>;

// The message of a failed wait; `dropped` is what to say when the work went away unanswered.
std::string wait_error_text(const MainThreadWaitError& error, std::string_view dropped);

class Shell {
  public:
    virtual ~Shell() = default;
    // Main thread only.
    virtual std::shared_ptr<Window> find_window(std::string_view label) = 0;
    // Queues work for the main thread; a failure text once the loop no longer takes work. Work that is
    // accepted may still be dropped unrun when the loop ends; it is destroyed then, never half run.
    virtual std::expected<void, std::string> run_on_main(std::function<void()> work) = 0;
    // A detached task on the runtime's worker threads.
    virtual void spawn(std::function<void()> task) = 0;
    // Work that may block for long (waiting for the user), on a pool kept apart from the task workers.
    virtual void spawn_blocking(std::function<void()> work) = 0;

    // The one way a task waits for the main thread. `start` runs on the main thread and is handed a
    // completion, which it may call (at most once, then or later, on the main thread) or pass on, as a
    // picker or a drag does with its `done`. Blocks the calling thread until the completion is called, or
    // until every copy of it is gone uncalled (MainThreadDropped), so a wait never hangs on dropped work.
    // Must not be called on the main thread.
    template <class T>
    std::expected<T, MainThreadWaitError> wait_for_main(std::function<void(std::function<void(T)>)> start);

    // Runs `work` on the main thread and waits for its answer: wait_for_main with a completion called at
    // once.
    template <class T>
    std::expected<T, std::string> run_on_main_and_wait(std::function<T()> work);
};

namespace detail {

// The answer of one wait. Only the completions hold it once the main thread has started the work; the last
// one to go without answering breaks the promise, which ends the wait.
template <class T>
struct MainThreadAnswer {
    std::promise<T> promise;
    std::atomic<bool> answered = false;

    void set(T value) {
        if (!answered.exchange(true)) {
            promise.set_value(std::move(value));
        }
    }
    void fail(std::exception_ptr error) {
        if (!answered.exchange(true)) {
            promise.set_exception(std::move(error));
        }
    }
};

}  // namespace detail

template <class T>
std::expected<T, MainThreadWaitError> Shell::wait_for_main(
    std::function<void(std::function<void(T)>)> start) {
    auto answer = std::make_shared<detail::MainThreadAnswer<T>>();
    std::future<T> result = answer->promise.get_future();
    auto queued = run_on_main([answer = std::move(answer), start = std::move(start)]() mutable {
        auto held = std::move(answer);  // from here on, only this call and the completions hold it
        try {
            start([held](T value) { held->set(std::move(value)); });
        } catch (...) {
            held->fail(std::current_exception());
        }
    });
    if (!queued) {
        return std::unexpected(MainThreadRefused{std::move(queued.error())});
    }
    try {
        return result.get();
    } catch (const std::future_error&) {
        return std::unexpected(MainThreadDropped{});
    } catch (const std::exception& error) {
        return std::unexpected(MainThreadFailed{error.what()});
    } catch (...) {
        return std::unexpected(MainThreadFailed{"the main-thread work failed"});
    }
}

template <class T>
std::expected<T, std::string> Shell::run_on_main_and_wait(std::function<T()> work) {
    auto answer = wait_for_main<T>([work = std::move(work)](std::function<void(T)> done) { done(work()); });
    if (!answer) {
        return std::unexpected(
            wait_error_text(answer.error(), "The main thread dropped the work before running it"));
    }
    return std::move(*answer);
}

inline std::string wait_error_text(const MainThreadWaitError& error, std::string_view dropped) {
    if (const auto* refused = std::get_if<MainThreadRefused>(&error)) {
        return refused->text;
    }
    if (const auto* failed = std::get_if<MainThreadFailed>(&error)) {
        return failed->text;
    }
    return std::string(dropped);
}

}  // namespace kestrune::platform
