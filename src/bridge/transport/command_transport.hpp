#pragma once
// The command transport every backend drives: a request passes the first gate before any of its body is
// read, its body is read asynchronously (a raw body straight into the call's one buffer, part by part), and
// the call goes to the dispatcher; the reply, from whichever thread, becomes the request's answer. A backend
// only turns its engine's request into a Request (head, headers, a body reader, a responder) and an Answer
// into its engine's response.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/call.hpp"
#include "base/command_error.hpp"
#include "bridge/part_assembler.hpp"
#include "bridge/transport/permissions.hpp"
#include "bridge/transport/request_gate.hpp"
#include "bridge/transport/wire_format.hpp"
#include "platform/command_router.hpp"
#include "platform/log.hpp"
#include "platform/window.hpp"

namespace kestrune::transport {

// How a read of a request's body ended: the bytes read, and the engine's failure text when it failed.
struct BodyRead {
    std::size_t count = 0;
    std::optional<std::string> failure;
};

// A request's body, read asynchronously. `done` runs on the main thread, exactly once, after the reader has
// filled `into` to its end, reached the end of the body, or failed; `into` stays valid until then.
class BodyReader {
  public:
    virtual ~BodyReader() = default;
    virtual void read(std::span<std::uint8_t> into, std::move_only_function<void(BodyRead)> done) = 0;
};

// Answers one request with the engine's response. Callable on any thread (a task command replies from its
// task); the first answer counts. A responder destroyed unanswered answers its request itself, so no page
// waits for ever.
class Responder {
  public:
    virtual ~Responder() = default;
    // Every answer from now on names `origin` in Access-Control-Allow-Origin. Main thread, before answering.
    virtual void allow_origin(std::string origin) = 0;
    virtual void answer(const Answer& answer) = 0;
};

// One request as the backend hands it over (main thread).
struct Request {
    std::optional<std::string> method;
    std::string path;                          // "/<command>"
    std::shared_ptr<platform::Window> window;  // the calling web view's window; nullptr when not ours
    std::optional<std::string> page_address;   // the address of the calling web view's top-level page
    base::Headers headers;                     // every request header, Origin included
    std::unique_ptr<BodyReader> body;          // nullptr when the request has no body
    std::unique_ptr<Responder> responder;
};

class CommandTransport {
  public:
    using Clock = bridge::PartAssembler::Clock;
    // Parts of a call that never completes are dropped once no part of it has arrived for this long.
    static constexpr std::chrono::seconds kExpiryTick{30};

    // Calls refused here (the permission check, the wire format, a raw body's first page check) are logged
    // to `log`, with the command and the calling page's address but nothing the page sent. Admitted calls go
    // to `router`: a raw body's first part to its page check and its placement, the whole call to dispatch.
    CommandTransport(platform::Log& log, Capability capability, platform::CommandRouter& router);
    CommandTransport(const CommandTransport&) = delete;
    CommandTransport& operator=(const CommandTransport&) = delete;

    // Main thread. Every request is answered exactly once, through its responder.
    void receive(Request request);
    // Main thread, every kExpiryTick while calls_in_progress() is not zero: ends calls whose parts stopped.
    void expire(Clock::time_point now);
    // Main thread, when the web view of `window` has committed a new document: the calls of the documents
    // before end at once (their buffers are freed, their later parts are refused as ended).
    void end_calls_of(const platform::Window& window);
    std::size_t calls_in_progress() const;

  private:
    struct Exchange;
    using Step = std::unique_ptr<Exchange>;

    void read_arguments(Step exchange);
    void read_more_arguments(Step exchange, std::size_t filled);
    void read_part(Step exchange);
    void check_part_end(Step exchange);
    void finish_part(Step exchange, std::uint64_t received);
    void dispatch(Step exchange, base::CallInput input);

    platform::Log& log_;
    Capability capability_;
    platform::CommandRouter& router_;
    // Shared with the part reads under way, whose buffers must outlive the transport until the read ends.
    std::shared_ptr<bridge::PartAssembler> parts_ = std::make_shared<bridge::PartAssembler>();
    // Stands for this transport in the read callbacks: a read that ends after the transport is gone finds
    // it expired and only answers its request.
    std::shared_ptr<CommandTransport*> self_;
};

}  // namespace kestrune::transport
