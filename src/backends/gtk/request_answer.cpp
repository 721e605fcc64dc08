#include "backends/gtk/request_answer.hpp"

#include <utility>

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
    for (const auto& [name, value] : answer.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers over
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

PendingAnswer::PendingAnswer(GtkShell& shell, GObjectPtr<WebKitURISchemeRequest> request)
    : shell_(shell), request_(request.release()) {}

PendingAnswer::~PendingAnswer() {
    if (request_ == nullptr || !shell_.on_main_thread()) {
        // Off the main thread a request can only be left once the loop has ended and the process is on
        // its way out; no WebKit object may be touched from here.
        return;
    }
    answer_request(request_, refusal(kStatusUnavailable, "The application is closing"), allow_origin_);
    g_object_unref(request_);
}

void PendingAnswer::allow_origin(std::string origin) {
    std::lock_guard lock(mutex_);
    allow_origin_ = std::move(origin);
}

void PendingAnswer::answer(const Answer& answer) {
    WebKitURISchemeRequest* request = nullptr;
    std::optional<std::string> allow_origin;
    {
        std::lock_guard lock(mutex_);
        request = std::exchange(request_, nullptr);
        allow_origin = allow_origin_;
    }
    if (request == nullptr) {
        return;
    }
    if (shell_.on_main_thread()) {
        answer_request(request, answer, allow_origin);
        g_object_unref(request);
        return;
    }
    // Refused only once the loop has ended: the page has gone with it, and the request is left alone.
    (void)shell_.run_on_main([request, answer, allow_origin = std::move(allow_origin)] {
        answer_request(request, answer, allow_origin);
        g_object_unref(request);
    });
}

}  // namespace kestrune::gtk
