/*
 * Serves the application's commands over HTTP on the loopback interface and records the requests
 * it receives. start() opens the server on a free port; on_request notes a request, gathers its
 * window, headers, body reader and responder into a transport::Request and passes that to
 * transport_. The message stays paused until SoupResponder has finish() run on the main thread,
 * whichever thread the answer comes from. While calls are in progress, a single GLib timer lets
 * transport_ expire them. The record is shared with counts_json() under mutex_.
 */
#include "soup_transport.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <utility>

#include <nlohmann/json.hpp>

namespace kestrune::chromium_check {

namespace {

using transport::Answer;

constexpr unsigned kStatusUnavailable = 503;

// Walks the header fields one by one, so a name sent twice is added twice.
base::Headers headers_of(SoupMessageHeaders* soup_headers) {
    base::Headers headers;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        headers.add(name, value);
    }
    return headers;
}

// The answer as the backends write it: status, Cache-Control: no-store, the allowed origin, the answer's own
// headers, and a JSON body when there is one.
void finish(SoupServerMessage* message, const Answer& answer,
            const std::optional<std::string>& allow_origin) {
    // Must run on the main thread and once per message, since it ends the pause and drops the
    // reference that the SoupResponder constructor took.
    soup_server_message_set_status(message, answer.status, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (allow_origin) {
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", allow_origin->c_str());
    }
    for (const auto& [name, value] : answer.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (!answer.body.empty()) {
        // The body is copied because libsoup writes it after this function returns, when the
        // answer may be gone.
        soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, answer.body.data(),
                                         answer.body.size());
    }
    // Unpausing comes after the status, headers and body are set, as it lets libsoup send the
    // response.
    soup_server_message_unpause(message);
    g_object_unref(message);
}

// Owns a paused message until it is answered. The first answer takes message_ and leaves null
// behind, which marks the responder as used.
class SoupResponder final : public transport::Responder {
  public:
    SoupResponder(LoopShell& shell, SoupServerMessage* message)
        : shell_(shell), message_(static_cast<SoupServerMessage*>(g_object_ref(message))) {
        // Without the pause, libsoup would send the response as soon as the request handler
        // returned, before a later answer could fill it in.
        soup_server_message_pause(message_);
    }
    ~SoupResponder() override {
        // A responder dropped unanswered on the main thread sends a 503, so the client is not left
        // waiting on a paused message.
        if (message_ != nullptr && shell_.on_main_thread()) {
            finish(message_, transport::refusal(kStatusUnavailable, "The application is closing"), origin_);
        }
    }
    void allow_origin(std::string origin) override {
        std::lock_guard lock(mutex_);
        origin_ = std::move(origin);
    }
    void answer(const Answer& answer) override {
        SoupServerMessage* message = nullptr;
        std::optional<std::string> origin;
        {
            std::lock_guard lock(mutex_);
            // Taking the pointer under the lock means that of two competing answers only one gets
            // the message; the other sees null and returns. The lock is released before finish()
            // or run_on_main is called.
            message = std::exchange(message_, nullptr);
            origin = origin_;
        }
        if (message == nullptr) {
            return;
        }
        // On another thread the answer is copied into the queued work, because the reference may
        // not outlive this call.
        if (shell_.on_main_thread()) {
            finish(message, answer, origin);
            return;
        }
        (void)shell_.run_on_main(
            [message, answer, origin = std::move(origin)] { finish(message, answer, origin); });
    }

  private:
    LoopShell& shell_;
    std::mutex mutex_;
    SoupServerMessage* message_;
    // While this is empty, the response gets no Access-Control-Allow-Origin header from the
    // responder; it has to be set before the answer to count.
    std::optional<std::string> origin_;
};

// The request body libsoup has already read, handed over as the engine's stream would be: each read ends on
// the main thread, later.
class MemoryBodyReader final : public transport::BodyReader {
  public:
    // Takes over the caller's reference to the bytes and releases it in the destructor.
    MemoryBodyReader(LoopShell& shell, GBytes* bytes) : shell_(shell), bytes_(bytes) {}
    ~MemoryBodyReader() override { g_bytes_unref(bytes_); }
    void read(std::span<std::uint8_t> into,
              std::move_only_function<void(transport::BodyRead)> done) override {
        gsize size = 0;
        const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes_, &size));
        // Copies as much as fits: a body of 10 bytes read into a 4-byte buffer gives counts of 4,
        // 4, 2 and then 0. The cap keeps offset_ from passing size, so the subtraction cannot
        // wrap.
        const std::size_t count = std::min<std::size_t>(into.size(), size - offset_);
        // An empty GBytes may return a null data pointer, which must not reach memcpy.
        if (count > 0) {
            std::memcpy(into.data(), data + offset_, count);
        }
        offset_ += count;
        // The shared pointer makes the lambda copyable, which capturing a move_only_function
        // directly would not. The lambda does not capture the reader, so it does not depend on the
        // reader still existing when it runs.
        auto pending = std::make_shared<std::move_only_function<void(transport::BodyRead)>>(std::move(done));
        (void)shell_.run_on_main(
            [pending, count] { (*pending)(transport::BodyRead{.count = count, .failure = std::nullopt}); });
    }

  private:
    LoopShell& shell_;
    GBytes* bytes_;
    std::size_t offset_ = 0;
};

}  // namespace

SoupTransport::SoupTransport(LoopShell& shell, platform::Log& log, transport::Capability capability,
                             platform::CommandRouter& router)
    : shell_(shell), transport_(log, std::move(capability), router) {}

SoupTransport::~SoupTransport() {
    // The timer carries a raw pointer to this object, so it must not fire after destruction. An id
    // of 0 means no timer is running.
    if (expiry_timer_ != 0) {
        g_source_remove(expiry_timer_);
    }
    if (server_ != nullptr) {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
}

std::expected<std::unique_ptr<SoupTransport>, std::string> SoupTransport::start(
    LoopShell& shell, platform::Log& log, transport::Capability capability, platform::CommandRouter& router) {
    std::unique_ptr<SoupTransport> served(new SoupTransport(shell, log, std::move(capability), router));
    served->server_ = soup_server_new(nullptr, nullptr);
    // libsoup picks the handler with the most specific path, so this one takes /plain-fetch and
    // the handler without a path gets the rest. Both receive the raw pointer, which stays the same
    // when the unique_ptr is moved to the caller.
    soup_server_add_handler(served->server_, "/plain-fetch", &SoupTransport::on_plain_fetch, served.get(),
                            nullptr);
    soup_server_add_handler(served->server_, nullptr, &SoupTransport::on_request, served.get(), nullptr);
    GError* error = nullptr;
    // Port 0 lets the system choose a free port, which is read back from the server's URIs below.
    if (!soup_server_listen_local(served->server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
        std::string why = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        return std::unexpected("the transport's server cannot listen: " + why);
    }
    GSList* uris = soup_server_get_uris(served->server_);
    if (uris != nullptr) {
        served->port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return served;
}

void SoupTransport::note(SoupServerMessage* message, const char* path) {
    const char* origin =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Origin");
    // The fields are copied into the record, which outlives the message. A missing Origin header
    // is stored as an empty string.
    std::lock_guard lock(mutex_);
    received_.push_back(Received{
        .method = soup_server_message_get_method(message),
        .path = path != nullptr ? path : "",
        .origin = origin != nullptr ? origin : "",
        .bytes = static_cast<std::size_t>(soup_server_message_get_request_body(message)->length),
    });
}

// A single GET of /a with no Origin and no body gives
// {"requests":[{"bytes":0,"method":"GET","origin":"","path":"/a"}]}.
std::string SoupTransport::counts_json() const {
    nlohmann::json requests = nlohmann::json::array();
    std::lock_guard lock(mutex_);
    for (const Received& request : received_) {
        requests.push_back({{"method", request.method},
                            {"path", request.path},
                            {"origin", request.origin},
                            {"bytes", request.bytes}});
    }
    return nlohmann::json{{"requests", std::move(requests)}}.dump();
}

// Answers at once with an empty 204 open to every origin. The request is recorded but never
// reaches transport_, and the message is not paused.
void SoupTransport::on_plain_fetch(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                                   gpointer self) {
    static_cast<SoupTransport*>(self)->note(message, path);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_server_message_set_status(message, 204, nullptr);
}

void SoupTransport::on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                               gpointer self) {
    auto* served = static_cast<SoupTransport*>(self);
    served->note(message, path);
    try {
        std::shared_ptr<platform::Window> window = served->shell_.find_window(platform::kMainWindowLabel);
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        // Only a POST gets a body reader; for other methods the request's body is null.
        const bool has_body = std::strcmp(soup_server_message_get_method(message), "POST") == 0;
        // Fields are initialized in the order written, so the responder, whose constructor pauses
        // the message, is made after everything else is ready.
        transport::Request request{
            .method = std::string(soup_server_message_get_method(message)),
            .path = path != nullptr ? path : "",
            .window = window,
            .page_address = window ? window->current_address() : std::nullopt,
            .headers = headers_of(soup_server_message_get_request_headers(message)),
            .body = has_body
                        ? std::make_unique<MemoryBodyReader>(served->shell_, soup_message_body_flatten(body))
                        : nullptr,
            .responder = std::make_unique<SoupResponder>(served->shell_, message),
        };
        served->transport_.receive(std::move(request));
    } catch (const std::exception& error) {
        // Exceptions stop here because they must not unwind through libsoup's C code, which called
        // this handler.
        std::cerr << "chromium_bridge_server: a call failed: " << error.what() << '\n';
    }
    // Checked after receive(), when a call that is still unanswered counts as in progress. One
    // timer serves all calls, so none is added while one runs.
    if (served->transport_.calls_in_progress() > 0 && served->expiry_timer_ == 0) {
        served->expiry_timer_ = g_timeout_add_seconds(transport::CommandTransport::kExpiryTick.count(),
                                                      &SoupTransport::on_expiry_tick, served);
    }
}

gboolean SoupTransport::on_expiry_tick(gpointer self) {
    auto* served = static_cast<SoupTransport*>(self);
    served->transport_.expire(transport::CommandTransport::Clock::now());
    if (served->transport_.calls_in_progress() == 0) {
        // Returning G_SOURCE_REMOVE destroys the timer, so its id is cleared first; otherwise
        // on_request would never start another and the destructor would remove a stale id.
        served->expiry_timer_ = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace kestrune::chromium_check
