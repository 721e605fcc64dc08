#pragma once
// A channel that carries at most one value from the thread that makes it to the thread that waits for it.
// The sending end may be copied; once every copy is gone without a value, the waiting end learns that
// nothing will come, so a wait can never hang on work that was dropped.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kestrune::drag {

template <class T>
class OneShotChannel {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<T> value;
        bool senders_gone = false;
    };

    // Shared by every copy of one Sender; its end is the end of the sending side.
    struct SendingSide {
        std::shared_ptr<State> state;
        explicit SendingSide(std::shared_ptr<State> shared) : state(std::move(shared)) {}
        SendingSide(const SendingSide&) = delete;
        SendingSide& operator=(const SendingSide&) = delete;
        ~SendingSide() {
            {
                std::lock_guard lock(state->mutex);
                state->senders_gone = true;
            }
            state->changed.notify_all();
        }
    };

  public:
    class Sender {
      public:
        // The first value sent is kept; later ones are ignored.
        void send(T value) const {
            auto& state = *side_->state;
            {
                std::lock_guard lock(state.mutex);
                if (state.value) {
                    return;
                }
                state.value.emplace(std::move(value));
            }
            state.changed.notify_all();
        }

      private:
        friend class OneShotChannel;
        explicit Sender(std::shared_ptr<SendingSide> side) : side_(std::move(side)) {}
        std::shared_ptr<SendingSide> side_;
    };

    class Receiver {
      public:
        // Blocks until a value is sent (gives it) or every sender is gone without one (gives nullopt).
        std::optional<T> wait() const {
            std::unique_lock lock(state_->mutex);
            state_->changed.wait(lock, [this] { return state_->value.has_value() || state_->senders_gone; });
            return std::move(state_->value);
        }

      private:
        friend class OneShotChannel;
        explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    static std::pair<Sender, Receiver> make() {
        auto state = std::make_shared<State>();
        return {Sender(std::make_shared<SendingSide>(state)), Receiver(state)};
    }
};

}  // namespace kestrune::drag
