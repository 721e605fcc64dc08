/*
 * Carries page calls from WebKit's custom URI scheme to the shared transport. A request arrives at
 * the static callback, is copied into a transport::Request with its window, page address, body
 * reader and responder, and goes to `transport_`. While calls are in progress, a GLib timer on the
 * main loop lets the transport expire them; it stops once none remain and starts again with a
 * later request.
 */
#include "backends/gtk/command_transport.hpp"

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include <gio/gio.h>

#include "backends/gtk/body_stream_reader.hpp"
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/request_answer.hpp"

namespace kestrune::gtk {

namespace {

// Gives an empty set when the request has no headers. The iterator yields a repeated name once per
// occurrence.
base::Headers headers_of(SoupMessageHeaders* soup_headers) {
    base::Headers headers;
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

// Keeps an absent value apart from an empty one; building a std::string from null would be
// undefined.
std::optional<std::string> text_or_none(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

CommandTransport::CommandTransport(GtkShell& shell, platform::Log& log, transport::Capability capability,
                                   platform::CommandRouter& router)
    : shell_(shell), transport_(log, std::move(capability), router) {}

// The timer holds a bare `this`, so it must not fire after destruction.
CommandTransport::~CommandTransport() {
    if (expiry_timer_ != 0) {
        g_source_remove(expiry_timer_);
    }
}

void CommandTransport::install(WebKitWebContext* context) {
    // WebKit keeps `this` without owning it, so no request may be delivered once this object is
    // gone.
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

void CommandTransport::receive(WebKitURISchemeRequest* request) {
    WebKitWebView* web_view = webkit_uri_scheme_request_get_web_view(request);
    // WebKit hands over a reference to the body, hence adopt; the request is only lent, so the
    // responder takes its own with share.
    auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    transport::Request received{
        .method = text_or_none(webkit_uri_scheme_request_get_http_method(request)),
        .path = text_or_none(webkit_uri_scheme_request_get_path(request)).value_or(""),
        .window = shell_.window_of(web_view),
        .page_address = text_or_none(web_view != nullptr ? webkit_web_view_get_uri(web_view) : nullptr),
        .headers = headers_of(webkit_uri_scheme_request_get_http_headers(request)),
        .body = body ? std::make_unique<BodyStreamReader>(std::move(body)) : nullptr,
        .responder =
            std::make_unique<PendingAnswer>(shell_, GObjectPtr<WebKitURISchemeRequest>::share(request)),
    };
    transport_.receive(std::move(received));
    // A call already finished inside receive needs no timer.
    if (transport_.calls_in_progress() > 0) {
        keep_expiring();
    }
}

// A nonzero id means a timer is running, so overlapping calls share one.
void CommandTransport::keep_expiring() {
    if (expiry_timer_ == 0) {
        expiry_timer_ = g_timeout_add_seconds(transport::CommandTransport::kExpiryTick.count(),
                                              &CommandTransport::on_expiry_tick, this);
    }
}

gboolean CommandTransport::on_expiry_tick(gpointer self) {
    auto* scheme = static_cast<CommandTransport*>(self);
    // Expiring comes before counting: if the one remaining call ends here, the count is 0 and the
    // timer stops on this same tick.
    scheme->transport_.expire(transport::CommandTransport::Clock::now());
    if (scheme->transport_.calls_in_progress() == 0) {
        // Returning G_SOURCE_REMOVE destroys the source; a stale id would keep keep_expiring from
        // starting another.
        scheme->expiry_timer_ = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace kestrune::gtk
