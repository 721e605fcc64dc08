#include "backends/gtk/request_answer.hpp"

#include <gio/gio.h>

namespace kestrune::gtk {

using namespace kestrune::transport;

namespace {

constexpr unsigned kStatusUnavailable = 503;

}  // namespace

void answer_request(WebKitURISchemeRequest* request, const Answer& answer,
                    const std::optional<std::string>& allow_origin) {
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);

    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
    if (!answer.body.empty()) {
        webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (allow_origin) {
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", allow_origin->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers over
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

PendingAnswer::PendingAnswer(GtkShell& shell, GObjectPtr<WebKitURISchemeRequest> request,
                             std::optional<std::string> allow_origin)
    : shell_(shell), request_(request.release()), allow_origin_(std::move(allow_origin)) {}

PendingAnswer::~PendingAnswer() {
    if (request_ == nullptr || !shell_.on_main_thread()) {
        // Off the main thread a request can only be left once the loop has ended and the process is on
        // its way out; no WebKit object may be touched from here.
        return;
    }
    answer_request(request_, refusal(kStatusUnavailable, "The application is closing"), allow_origin_);
    g_object_unref(request_);
}

void PendingAnswer::answer(const Answer& answer) {
    WebKitURISchemeRequest* request = nullptr;
    {
        std::lock_guard lock(mutex_);
        request = std::exchange(request_, nullptr);
    }
    if (request != nullptr) {
        answer_request(request, answer, allow_origin_);
        g_object_unref(request);
    }
}

bridge::ReplySlot::Sink PendingAnswer::sink_for(std::shared_ptr<PendingAnswer> pending) {
    return [pending = std::move(pending)](bridge::Reply reply) {
        Answer answer = answer_of(reply);
        if (pending->shell_.on_main_thread()) {
            pending->answer(answer);
            return;
        }
        // Refused only once the loop has ended: the page has gone with it.
        (void)pending->shell_.run_on_main([pending, answer = std::move(answer)] { pending->answer(answer); });
    };
}

}  // namespace kestrune::gtk
