#pragma once
// One page call as the transport hands it to the dispatcher, and the slot that carries its one reply.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "base/bytes.hpp"
#include "base/command_error.hpp"
#include "base/headers.hpp"

namespace kestrune::platform {
class Window;
}

namespace kestrune::base {

// JSON arguments: the text of one JSON object, decoded by the dispatcher under the command's keys.
struct JsonInput {
    std::string text;
};

// A raw byte body with the request headers. A body whose declared size is over the limit is never
// buffered: it arrives empty with `oversized` set, so the page check still runs before it is refused.
struct RawInput {
    Bytes body;
    Headers headers;
    bool oversized = false;
};

using CallInput = std::variant<JsonInput, RawInput>;

// A reply is JSON text, or the error that the page's call fails with.
using Reply = std::expected<std::string, CommandError>;

// Takes exactly one reply. A slot destroyed without a reply answers the page with an error, so no call is
// ever left waiting. The sink may be called on any thread; the transport moves the answer where it belongs.
class ReplySlot {
  public:
    using Sink = std::function<void(Reply)>;

    explicit ReplySlot(Sink sink) : sink_(std::move(sink)) {}
    ReplySlot(ReplySlot&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
    ReplySlot& operator=(ReplySlot&& other) noexcept {
        if (this != &other) {
            abandon();
            sink_ = std::exchange(other.sink_, nullptr);
        }
        return *this;
    }
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;
    ~ReplySlot() { abandon(); }

    // Sends the reply; a second reply is ignored.
    void send(Reply reply) {
        if (auto sink = std::exchange(sink_, nullptr)) {
            sink(std::move(reply));
        }
    }
    bool replied() const { return !sink_; }

    static constexpr const char* kUnansweredMessage = "The command ended without a reply";

  private:
    void abandon() {
        if (auto sink = std::exchange(sink_, nullptr)) {
            sink(std::unexpected(CommandError(kUnansweredMessage)));
        }
    }

    Sink sink_;
};

// The web view that made the call. Its current address is read (on the main thread) when the page check runs.
struct CallingPage {
    std::shared_ptr<platform::Window> window;
};

struct Call {
    std::string command;
    CallInput input;
    CallingPage page;
    ReplySlot reply;
};

}  // namespace kestrune::base
