#include "backends/gtk/command_transport.hpp"

#include <exception>
#include <iostream>
#include <string>

#include <gio/gio.h>

#include "backends/gtk/error_text.hpp"
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/request_answer.hpp"
#include "bridge/transport/request_gate.hpp"

namespace kestrune::gtk {

using namespace kestrune::transport;

namespace {

using Clock = bridge::PartAssembler::Clock;

constexpr guint kExpiryTickSeconds = 30;
constexpr std::string_view kUnreadable = "The call's data could not be read: ";
constexpr std::string_view kPartTooLong = "A part of the upload is longer than it said";
constexpr std::string_view kArgumentsTooLarge = "The command's arguments are too large";

bridge::Headers headers_of(SoupMessageHeaders* soup_headers) {
    bridge::Headers headers;
    if (soup_headers == nullptr) {
        return headers;
    }
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        headers.add(name, value);
    }
    return headers;
}

std::optional<std::string_view> text_or_none(const char* text) {
    return text != nullptr ? std::optional<std::string_view>(text) : std::nullopt;
}

}  // namespace

// One request on its way through the transport: owned by whichever step runs next.
struct CommandTransport::Exchange {
    CommandTransport* transport = nullptr;
    GObjectPtr<WebKitURISchemeRequest> request;
    std::optional<std::string> allow_origin;
    std::shared_ptr<WebWindow> window;
    std::string command;
    bridge::Headers headers;
    GObjectPtr<GInputStream> body;
    // JSON arguments are read into `arguments`; a part of a raw body straight into the call's buffer.
    bridge::Bytes arguments;
    transport::PartHead part;
    std::uint8_t past_end = 0;

    Exchange() = default;
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    // A request that no step answered (a step failed unexpectedly) is not left waiting.
    ~Exchange() { answer(refusal(kStatusServerError, "The call could not be handled")); }

    // The first answer counts; a request handed to the dispatcher is answered through its reply slot.
    void answer(const Answer& answer) {
        if (request) {
            answer_request(request.get(), answer, allow_origin);
            request.reset();
        }
    }
    bridge::PartId part_id() const { return {part.call_id, part.offset, part.total}; }
};

CommandTransport::CommandTransport(GtkShell& shell, app::Capability capability, Dispatch dispatch,
                                   CheckPage check_page)
    : shell_(shell),
      capability_(std::move(capability)),
      dispatch_(std::move(dispatch)),
      check_page_(std::move(check_page)) {}

CommandTransport::~CommandTransport() {
    if (expiry_timer_ != 0) {
        g_source_remove(expiry_timer_);
    }
}

void CommandTransport::install(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kCommandScheme, &CommandTransport::on_request, this,
                                           nullptr);
}

void CommandTransport::on_request(WebKitURISchemeRequest* request, gpointer self) {
    try {
        static_cast<CommandTransport*>(self)->receive(request);
    } catch (const std::exception& error) {
        // Nothing may unwind into WebKit; the exchange under way answered the page as it went.
        std::cerr << "kestrune: a page call failed: " << error.what() << '\n';
    }
}

// The first gate, then the body: nothing of the body is read before the request is admitted.
void CommandTransport::receive(WebKitURISchemeRequest* request) {
    auto exchange = std::make_unique<Exchange>();
    exchange->transport = this;
    exchange->request = GObjectPtr<WebKitURISchemeRequest>::share(request);

    SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
    WebKitWebView* web_view = webkit_uri_scheme_request_get_web_view(request);
    exchange->window = shell_.window_of(web_view);
    const std::string label = exchange->window ? exchange->window->label() : std::string();
    const RequestHead head{
        .method = text_or_none(webkit_uri_scheme_request_get_http_method(request)),
        .path = text_or_none(webkit_uri_scheme_request_get_path(request)).value_or(""),
        .origin = text_or_none(soup_headers != nullptr ? soup_message_headers_get_one(soup_headers, "Origin")
                                                       : nullptr),
        .window_label = exchange->window ? std::optional<std::string_view>(label) : std::nullopt,
        .page_address = text_or_none(web_view != nullptr ? webkit_web_view_get_uri(web_view) : nullptr),
    };
    if (from_page_origin(head)) {
        exchange->allow_origin = std::string(*head.origin);
    }

    auto admitted = admit_request(capability_, head);
    if (!admitted) {
        exchange->answer(admitted.error());
        return;
    }
    exchange->command = std::move(admitted->command);
    exchange->headers = headers_of(soup_headers);
    auto kind = body_kind(exchange->headers.get("content-type"));
    if (!kind) {
        exchange->answer(kind.error());
        return;
    }
    if (*kind == BodyKind::raw_body) {
        auto part = part_head(exchange->headers);
        if (!part) {
            exchange->answer(part.error());
            return;
        }
        exchange->part = std::move(*part);
    }
    exchange->body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (*kind == BodyKind::json_arguments) {
        read_arguments(std::move(exchange));
    } else {
        read_part(std::move(exchange));
    }
}

void CommandTransport::read_arguments(std::unique_ptr<Exchange> exchange) {
    if (!exchange->body) {
        dispatch(std::move(exchange), bridge::JsonInput{});
        return;
    }
    // One byte more than the limit tells a body that is too large from one that just fits.
    exchange->arguments = bridge::Bytes::allocate(kMaxArgumentsSize + 1);
    // Taken out before the exchange is handed to the read (argument order is unspecified).
    GInputStream* stream = exchange->body.get();
    std::uint8_t* buffer = exchange->arguments.data();
    const std::size_t size = exchange->arguments.size();
    g_input_stream_read_all_async(stream, buffer, size, G_PRIORITY_DEFAULT, nullptr,
                                  &CommandTransport::on_arguments_read, exchange.release());
}

void CommandTransport::on_arguments_read(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(data));
    gsize read = 0;
    GError* error = nullptr;
    if (!g_input_stream_read_all_finish(G_INPUT_STREAM(stream), result, &read, &error)) {
        exchange->answer(
            refusal(kStatusBadRequest, std::string(kUnreadable) + take_error_text(error, "unknown error")));
        return;
    }
    if (read > kMaxArgumentsSize) {
        exchange->answer(refusal(kStatusTooLarge, kArgumentsTooLarge));
        return;
    }
    std::string text(reinterpret_cast<const char*>(exchange->arguments.data()), read);
    exchange->arguments = {};
    CommandTransport* transport = exchange->transport;
    transport->dispatch(std::move(exchange), bridge::JsonInput{std::move(text)});
}

void CommandTransport::read_part(std::unique_ptr<Exchange> exchange) {
    if (exchange->part.total == 0) {
        // An empty body has no parts to put together; the dispatcher answers it.
        bridge::RawInput empty{{}, page_headers(exchange->headers), false};
        dispatch(std::move(exchange), std::move(empty));
        return;
    }
    const auto now = Clock::now();
    parts_.expire(now);
    // A new call's page check, before the assembler keeps anything for it.
    const bridge::Admission admit = [this, &exchange] {
        return check_page_(exchange->command, exchange->window.get());
    };
    auto span = parts_.begin_part(exchange->part_id(), exchange->part.length, now, admit);
    if (!span) {
        exchange->answer(refusal(kStatusBadRequest, span.error().message));
        return;
    }
    keep_expiring();
    if (span->empty() || !exchange->body) {
        // Over the size limit: the part is never read. No body stream: nothing arrived.
        finish_part(std::move(exchange), 0);
        return;
    }
    GInputStream* stream = exchange->body.get();
    g_input_stream_read_all_async(stream, span->data(), span->size(), G_PRIORITY_DEFAULT, nullptr,
                                  &CommandTransport::on_part_read, exchange.release());
}

void CommandTransport::on_part_read(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(data));
    CommandTransport* transport = exchange->transport;
    gsize read = 0;
    GError* error = nullptr;
    if (!g_input_stream_read_all_finish(G_INPUT_STREAM(stream), result, &read, &error)) {
        // Every begun part is finished once; a short count ends the call and frees its buffer.
        (void)transport->parts_.finish_part(exchange->part_id(), read, Clock::now());
        exchange->answer(
            refusal(kStatusBadRequest, std::string(kUnreadable) + take_error_text(error, "unknown error")));
        return;
    }
    if (read < exchange->part.length) {
        transport->finish_part(std::move(exchange), read);
        return;
    }
    // The part must also end where it said it would.
    std::uint8_t* past_end = &exchange->past_end;
    g_input_stream_read_async(G_INPUT_STREAM(stream), past_end, 1, G_PRIORITY_DEFAULT, nullptr,
                              &CommandTransport::on_part_end_checked, exchange.release());
}

void CommandTransport::on_part_end_checked(GObject* stream, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(data));
    CommandTransport* transport = exchange->transport;
    GError* error = nullptr;
    const gssize more = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
    if (more != 0) {
        // Reported as a short part, which ends the call; the page learns why.
        (void)transport->parts_.finish_part(exchange->part_id(), 0, Clock::now());
        exchange->answer(more < 0 ? refusal(kStatusBadRequest, std::string(kUnreadable) +
                                                                   take_error_text(error, "unknown error"))
                                  : refusal(kStatusBadRequest, kPartTooLong));
        return;
    }
    const std::uint64_t length = exchange->part.length;
    transport->finish_part(std::move(exchange), length);
}

void CommandTransport::finish_part(std::unique_ptr<Exchange> exchange, std::uint64_t received) {
    auto outcome = parts_.finish_part(exchange->part_id(), received, Clock::now());
    if (!outcome) {
        exchange->answer(refusal(kStatusBadRequest, outcome.error().message));
        return;
    }
    if (std::holds_alternative<bridge::BodyIncomplete>(*outcome)) {
        exchange->answer(part_received());
        return;
    }
    bridge::RawInput input{{}, page_headers(exchange->headers), false};
    if (auto* complete = std::get_if<bridge::BodyComplete>(&*outcome)) {
        input.body = std::move(complete->body);
    } else {
        input.oversized = true;  // never buffered; the dispatcher still runs the page check first
    }
    dispatch(std::move(exchange), std::move(input));
}

void CommandTransport::dispatch(std::unique_ptr<Exchange> exchange, bridge::CallInput input) {
    auto pending = std::make_shared<PendingAnswer>(shell_, std::move(exchange->request),
                                                   std::move(exchange->allow_origin));
    bridge::Call call{
        .command = std::move(exchange->command),
        .input = std::move(input),
        .page = bridge::CallingPage{std::move(exchange->window)},
        .reply = bridge::ReplySlot(PendingAnswer::sink_for(pending)),
    };
    exchange.reset();
    if (!dispatch_(call)) {
        pending->answer(refusal(kStatusNotFound, "Unknown command"));
    }
}

void CommandTransport::keep_expiring() {
    if (expiry_timer_ == 0) {
        expiry_timer_ = g_timeout_add_seconds(kExpiryTickSeconds, &CommandTransport::on_expiry_tick, this);
    }
}

gboolean CommandTransport::on_expiry_tick(gpointer self) {
    auto* transport = static_cast<CommandTransport*>(self);
    transport->parts_.expire(Clock::now());
    if (transport->parts_.calls_in_progress() == 0) {
        transport->expiry_timer_ = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace kestrune::gtk
