#pragma once
// Stands in for the task road around one start of a task command: hands the start a completion, notes on
// which thread and how often it is called, and runs the finish it is handed on the test's own thread, off
// the main thread, as the road does. A completion whose every copy goes away uncalled is seen as such.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "bridge/command_table.hpp"

namespace kestrune::fakes {

class CompletionProbe {
  public:
    CompletionProbe() : state_(std::make_shared<State>()) {}

    // The completion for one start; call once per probe.
    bridge::TaskCompletion completion() {
        auto copies = std::make_shared<Copies>(state_);
        return [copies](bridge::TaskFinish finish) { copies->state->take(std::move(finish)); };
    }

    // Waits until the completion is called, then runs the finish here and gives its outcome; nullopt when
    // every copy of the completion went away uncalled. A long guard time stands in for a hang.
    std::optional<bridge::CommandOutcome> outcome() {
        std::unique_lock lock(state_->mutex);
        const bool settled = state_->changed.wait_for(lock, std::chrono::seconds(60),
                                                      [&] { return state_->finish || state_->gone; });
        if (!settled || !state_->finish) {
            return std::nullopt;
        }
        bridge::TaskFinish finish = *state_->finish;
        lock.unlock();
        return finish();
    }

    // How often the completion was called, and the thread of its first call.
    int calls() const {
        std::lock_guard lock(state_->mutex);
        return state_->calls;
    }
    std::thread::id called_on() const {
        std::lock_guard lock(state_->mutex);
        return state_->thread;
    }
    // Every copy of the completion has gone.
    bool gone() const {
        std::lock_guard lock(state_->mutex);
        return state_->gone;
    }

  private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        std::optional<bridge::TaskFinish> finish;  // the first finish handed over
        std::thread::id thread;
        int calls = 0;
        bool gone = false;

        void take(bridge::TaskFinish handed) {
            std::lock_guard lock(mutex);
            if (++calls == 1) {
                finish = std::move(handed);
                thread = std::this_thread::get_id();
            }
            changed.notify_all();
        }
    };
    // Shared by the copies of one completion; the last one to go says so.
    struct Copies {
        explicit Copies(std::shared_ptr<State> shared) : state(std::move(shared)) {}
        Copies(const Copies&) = delete;
        Copies& operator=(const Copies&) = delete;
        ~Copies() {
            std::lock_guard lock(state->mutex);
            state->gone = true;
            state->changed.notify_all();
        }
        std::shared_ptr<State> state;
    };

    std::shared_ptr<State> state_;
};

}  // namespace kestrune::fakes
