#include "bridge/transport/command_transport.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "bridge/log_text.hpp"
#include "bridge/transport/preflight.hpp"

namespace kestrune::transport {

namespace {

// The command a refused request named, as far as the log needs it: the path, shortened.
std::string called_command(std::string_view path) {
    constexpr std::size_t kShown = 64;
    const std::string_view name = path.starts_with('/') ? path.substr(1) : path;
    return name.size() > kShown ? std::string(name.substr(0, kShown)) + "..." : std::string(name);
}

constexpr std::string_view kUnreadable = "The call's data could not be read: ";
constexpr std::string_view kPartTooLong = "A part of the upload is longer than it said";
constexpr std::string_view kArgumentsTooLarge = "The command's arguments are too large";
constexpr std::string_view kNotHandled = "The call could not be handled";
// Arguments are mostly a few bytes: their buffer starts at this size and grows only while the body fills it.
constexpr std::size_t kFirstArgumentsRead = 4096;
constexpr std::size_t kArgumentsGrowth = 16;

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

}  // namespace

// One request on its way through the transport: owned by whichever step runs next.
struct CommandTransport::Exchange {
    std::weak_ptr<CommandTransport*> transport;
    std::unique_ptr<Responder> responder;
    std::shared_ptr<platform::Window> window;
    std::string command;
    base::Headers headers;
    std::unique_ptr<BodyReader> body;
    // JSON arguments are read into `arguments`; a part of a raw body straight into the call's buffer.
    std::string arguments;
    PartHead part;
    // While a part is read into its buffer: the assembler that holds the buffer.
    std::shared_ptr<bridge::PartAssembler> parts;
    std::uint8_t past_end = 0;

    Exchange() = default;
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    // A request that no step answered (a step failed unexpectedly, or the transport went away while its
    // body was read) is not left waiting.
    ~Exchange() { answer(refusal(kStatusServerError, kNotHandled)); }

    // The first answer counts; a request handed to the dispatcher is answered through its reply slot.
    void answer(const Answer& answer) {
        if (responder) {
            responder->answer(answer);
            responder.reset();
        }
    }
    bridge::PartId part_id() const { return {part.call_id, part.offset, part.total}; }
    // The transport, while it still exists.
    CommandTransport* live_transport() const {
        auto held = transport.lock();
        return held ? *held : nullptr;
    }
};

CommandTransport::CommandTransport(platform::Log& log, Capability capability, platform::CommandRouter& router)
    : log_(log),
      capability_(std::move(capability)),
      router_(router),
      self_(std::make_shared<CommandTransport*>(this)) {}

// The first gate, then the body: nothing of the body is read before the request is admitted.
void CommandTransport::receive(Request request) {
    auto exchange = std::make_unique<Exchange>();
    exchange->transport = self_;
    exchange->responder = std::move(request.responder);
    exchange->window = std::move(request.window);

    const std::string label = exchange->window ? exchange->window->label() : std::string();
    const std::optional<std::string_view> origin = request.headers.get("origin");
    const RequestHead head{
        .method = view_of(request.method),
        .path = request.path,
        .origin = origin,
        .window_label = exchange->window ? std::optional<std::string_view>(label) : std::nullopt,
        .page_address = view_of(request.page_address),
    };
    if (is_preflight(head, request.headers)) {
        const Answer answer = preflight_answer(capability_, head, request.headers);
        log_.debug(called_command(head.path) + " preflight (page " +
                   bridge::address_for_log(head.page_address) + "): " + std::to_string(answer.status));
        exchange->answer(answer);
        return;
    }
    if (from_page_origin(head) && exchange->responder) {
        exchange->responder->allow_origin(std::string(*head.origin));
    }

    auto admitted = admit_request(capability_, head);
    if (!admitted) {
        log_.debug(called_command(head.path) + " refused by the permission check (page " +
                   bridge::address_for_log(head.page_address) + "): " + admitted.error().body);
        exchange->answer(admitted.error());
        return;
    }
    exchange->command = std::move(admitted->command);
    exchange->headers = std::move(request.headers);
    auto kind = body_kind(exchange->headers.get("content-type"));
    if (!kind) {
        log_.debug(exchange->command + " refused by the transport: " + kind.error().body);
        exchange->answer(kind.error());
        return;
    }
    if (*kind == BodyKind::raw_body) {
        auto part = part_head(exchange->headers);
        if (!part) {
            log_.debug(exchange->command + " refused by the transport: " + part.error().body);
            exchange->answer(part.error());
            return;
        }
        exchange->part = std::move(*part);
    }
    exchange->body = std::move(request.body);
    if (*kind == BodyKind::json_arguments) {
        read_arguments(std::move(exchange));
    } else {
        read_part(std::move(exchange));
    }
}

void CommandTransport::read_arguments(Step exchange) {
    if (!exchange->body) {
        dispatch(std::move(exchange), base::JsonInput{});
        return;
    }
    exchange->arguments.resize(kFirstArgumentsRead);
    read_more_arguments(std::move(exchange), 0);
}

// Reads on after the first `filled` bytes. The buffer grows up to one byte more than the limit, which tells a
// body that is too large from one that just fits.
void CommandTransport::read_more_arguments(Step exchange, std::size_t filled) {
    BodyReader& body = *exchange->body;
    const std::span<std::uint8_t> into(reinterpret_cast<std::uint8_t*>(exchange->arguments.data()) + filled,
                                       exchange->arguments.size() - filled);
    body.read(into, [exchange = std::move(exchange), filled](BodyRead read) mutable {
        if (read.failure) {
            exchange->answer(refusal(kStatusBadRequest, std::string(kUnreadable) + *read.failure));
            return;
        }
        const std::size_t total = filled + read.count;
        if (total > kMaxArgumentsSize) {
            exchange->answer(refusal(kStatusTooLarge, kArgumentsTooLarge));
            return;
        }
        CommandTransport* transport = exchange->live_transport();
        if (transport == nullptr) {
            return;  // the exchange answers its request as it goes
        }
        if (total == exchange->arguments.size()) {
            // Filled to its end: there may be more.
            exchange->arguments.resize(std::min(total * kArgumentsGrowth, kMaxArgumentsSize + 1));
            transport->read_more_arguments(std::move(exchange), total);
            return;
        }
        exchange->arguments.resize(total);
        std::string text = std::move(exchange->arguments);
        transport->dispatch(std::move(exchange), base::JsonInput{std::move(text)});
    });
}

void CommandTransport::read_part(Step exchange) {
    if (exchange->part.total == 0) {
        // An empty body has no parts to put together; the dispatcher answers it.
        base::RawInput empty{{}, page_headers(exchange->headers), false};
        dispatch(std::move(exchange), std::move(empty));
        return;
    }
    const auto now = Clock::now();
    parts_->expire(now);
    // A new call's page check, then the rules its headers settle, before the assembler keeps anything for it.
    const bridge::Admission admit = [this, &exchange]() -> base::Result<void> {
        if (auto page = router_.check_page(exchange->command, exchange->window.get()); !page) {
            return page;
        }
        return router_.check_upload_headers(exchange->command, exchange->headers, exchange->part.total);
    };
    const bridge::BodyStorage storage = [this, &exchange](std::uint64_t total) {
        return router_.place_body(exchange->command, total);
    };
    // The calling document: a part that arrives after its web view committed another one is refused.
    const bridge::CallOwner owner{exchange->window.get(),
                                  exchange->window ? exchange->window->document() : std::uint64_t{0}};
    auto span = parts_->begin_part(exchange->part_id(), exchange->part.length, now, admit, storage, owner);
    if (!span) {
        log_.debug(exchange->command + " refused before its body was read: " + span.error().message);
        exchange->answer(refusal(kStatusBadRequest, span.error().message));
        return;
    }
    if (span->empty() || !exchange->body) {
        // Over the size limit: the part is never read. No body: nothing arrived.
        finish_part(std::move(exchange), 0);
        return;
    }
    exchange->parts = parts_;
    BodyReader& body = *exchange->body;
    body.read(*span, [exchange = std::move(exchange)](BodyRead read) mutable {
        CommandTransport* transport = exchange->live_transport();
        if (read.failure || transport == nullptr) {
            // Every begun part is finished once; a short count ends the call and frees its buffer. Without
            // the transport the exchange answers its request as it goes.
            (void)exchange->parts->finish_part(exchange->part_id(), 0, Clock::now());
            if (read.failure) {
                exchange->answer(refusal(kStatusBadRequest, std::string(kUnreadable) + *read.failure));
            }
            return;
        }
        if (read.count < exchange->part.length) {
            transport->finish_part(std::move(exchange), read.count);
            return;
        }
        transport->check_part_end(std::move(exchange));
    });
}

// The part must also end where it said it would.
void CommandTransport::check_part_end(Step exchange) {
    BodyReader& body = *exchange->body;
    const std::span<std::uint8_t> past_end(&exchange->past_end, 1);
    body.read(past_end, [exchange = std::move(exchange)](BodyRead read) mutable {
        CommandTransport* transport = exchange->live_transport();
        if (read.failure || read.count != 0 || transport == nullptr) {
            // Reported as a short part, which ends the call; the page learns why.
            (void)exchange->parts->finish_part(exchange->part_id(), 0, Clock::now());
            if (transport != nullptr) {
                exchange->answer(read.failure
                                     ? refusal(kStatusBadRequest, std::string(kUnreadable) + *read.failure)
                                     : refusal(kStatusBadRequest, kPartTooLong));
            }
            return;
        }
        const std::uint64_t length = exchange->part.length;
        transport->finish_part(std::move(exchange), length);
    });
}

void CommandTransport::finish_part(Step exchange, std::uint64_t received) {
    auto outcome = parts_->finish_part(exchange->part_id(), received, Clock::now());
    if (!outcome) {
        exchange->answer(refusal(kStatusBadRequest, outcome.error().message));
        return;
    }
    if (std::holds_alternative<bridge::BodyIncomplete>(*outcome)) {
        exchange->answer(part_received());
        return;
    }
    base::RawInput input{{}, page_headers(exchange->headers), false};
    if (auto* complete = std::get_if<bridge::BodyComplete>(&*outcome)) {
        input.body = std::move(complete->body);
    } else {
        input.oversized = true;  // never buffered; the dispatcher still runs the page check first
    }
    dispatch(std::move(exchange), std::move(input));
}

void CommandTransport::dispatch(Step exchange, base::CallInput input) {
    // The reply may come from any thread; the responder takes it from there.
    std::shared_ptr<Responder> responder = std::move(exchange->responder);
    base::Call call{
        .command = std::move(exchange->command),
        .input = std::move(input),
        .page = base::CallingPage{std::move(exchange->window)},
        .reply = base::ReplySlot([responder](base::Reply reply) { responder->answer(answer_of(reply)); }),
    };
    exchange.reset();
    if (!router_.dispatch(call)) {
        responder->answer(refusal(kStatusNotFound, "Unknown command"));
    }
}

void CommandTransport::expire(Clock::time_point now) {
    parts_->expire(now);
}

void CommandTransport::end_calls_of(const platform::Window& window) {
    parts_->end_calls_of(&window, window.document());
}

std::size_t CommandTransport::calls_in_progress() const {
    return parts_->calls_in_progress();
}

}  // namespace kestrune::transport
