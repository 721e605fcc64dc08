#include "backends/gtk/command_transport.hpp"

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include <gio/gio.h>

#include "backends/gtk/error_text.hpp"
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/request_answer.hpp"

namespace kestrune::gtk {

namespace {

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

std::optional<std::string> text_or_none(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

// A request's body stream, read on one of GIO's worker threads. The engine's body stream is pollable, so
// GIO's own asynchronous read would copy every part on the main loop, page faults of the fresh buffer
// included (10 to 14 ms for a 16 MiB part, far more on a loaded machine): the window would stutter through a
// large save. `done` still runs on the main thread, where the read was started.
class StreamReader final : public transport::BodyReader {
  public:
    explicit StreamReader(GObjectPtr<GInputStream> stream) : stream_(std::move(stream)) {}

    void read(std::span<std::uint8_t> into,
              std::move_only_function<void(transport::BodyRead)> done) override {
        auto* job = new ReadJob{GObjectPtr<GInputStream>::share(stream_.get()), into, std::move(done), {}};
        GTask* task = g_task_new(nullptr, nullptr, &StreamReader::on_read, nullptr);
        g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<ReadJob*>(data); });
        g_task_run_in_thread(task, &StreamReader::read_in_thread);
        g_object_unref(task);  // the task keeps itself until its callback has run
    }

  private:
    // Everything one read needs; the task owns it, so the stream and the callback (which keeps the buffer)
    // live until the callback has run, whatever happens to the reader meanwhile.
    struct ReadJob {
        GObjectPtr<GInputStream> stream;
        std::span<std::uint8_t> into;
        std::move_only_function<void(transport::BodyRead)> done;
        transport::BodyRead result;
    };

    // On a worker thread: nothing but the stream and the buffer is touched here.
    static void read_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<ReadJob*>(data);
        gsize count = 0;
        GError* error = nullptr;
        if (!g_input_stream_read_all(job->stream.get(), job->into.data(), job->into.size(), &count, nullptr,
                                     &error)) {
            job->result.failure = take_error_text(error, "unknown error");
        }
        job->result.count = count;
        g_task_return_boolean(task, TRUE);
    }

    // Back on the main thread.
    static void on_read(GObject*, GAsyncResult* result, gpointer) {
        auto* job = static_cast<ReadJob*>(g_task_get_task_data(G_TASK(result)));
        try {
            job->done(std::move(job->result));
        } catch (const std::exception& failure) {
            // Nothing may unwind into GLib; the exchange under way answered the page as it went.
            std::cerr << "kestrune: a page call failed: " << failure.what() << '\n';
        }
    }

    GObjectPtr<GInputStream> stream_;
};

}  // namespace

CommandTransport::CommandTransport(GtkShell& shell, platform::Log& log, app::Capability capability,
                                   transport::CommandTransport::Dispatch dispatch,
                                   transport::CommandTransport::CheckPage check_page)
    : shell_(shell), transport_(log, std::move(capability), std::move(dispatch), std::move(check_page)) {}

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

void CommandTransport::receive(WebKitURISchemeRequest* request) {
    WebKitWebView* web_view = webkit_uri_scheme_request_get_web_view(request);
    auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    transport::Request received{
        .method = text_or_none(webkit_uri_scheme_request_get_http_method(request)),
        .path = text_or_none(webkit_uri_scheme_request_get_path(request)).value_or(""),
        .window = shell_.window_of(web_view),
        .page_address = text_or_none(web_view != nullptr ? webkit_web_view_get_uri(web_view) : nullptr),
        .headers = headers_of(webkit_uri_scheme_request_get_http_headers(request)),
        .body = body ? std::make_unique<StreamReader>(std::move(body)) : nullptr,
        .responder =
            std::make_unique<PendingAnswer>(shell_, GObjectPtr<WebKitURISchemeRequest>::share(request)),
    };
    transport_.receive(std::move(received));
    if (transport_.calls_in_progress() > 0) {
        keep_expiring();
    }
}

void CommandTransport::keep_expiring() {
    if (expiry_timer_ == 0) {
        expiry_timer_ = g_timeout_add_seconds(transport::CommandTransport::kExpiryTick.count(),
                                              &CommandTransport::on_expiry_tick, this);
    }
}

gboolean CommandTransport::on_expiry_tick(gpointer self) {
    auto* scheme = static_cast<CommandTransport*>(self);
    scheme->transport_.expire(transport::CommandTransport::Clock::now());
    if (scheme->transport_.calls_in_progress() == 0) {
        scheme->expiry_timer_ = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace kestrune::gtk
