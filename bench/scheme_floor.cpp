// The floor the bridge is measured against: a bare WebKitGTK window with a no-op secure custom scheme. It
// injects the same page script as the application and loads the same benchmark page, so the page sends the
// same parts; every request body is read into one reused buffer and thrown away. A part that is not
// the last is acknowledged with 202, anything else answered with 200 and "null" at once. With
// --one-part-at-a-time the page script sends one part at a time instead of two, as it did before: the
// single-stream floor. With --sandbox the web process runs in the engine's sandbox, as the application's
// does.
//
//     scheme_floor [--one-part-at-a-time] [--sandbox] <page url> [<certificate PEM> <host>]

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/transport/page_script.hpp"

namespace {

constexpr const char* kScheme = "kestrune-ipc";
// The largest part any form sends (32 MiB, see the part forms of bench/run) and one byte past its end.
constexpr gsize kBufferSize = 32U * 1024U * 1024U + 1U;

// One buffer for every request: the floor costs no allocation per part.
std::vector<std::uint8_t>& scratch() {
    static std::vector<std::uint8_t> buffer(kBufferSize);
    return buffer;
}

struct PendingRequest {
    WebKitURISchemeRequest* request;
    std::string origin;
    bool last_part;
};

std::uint64_t header_number(SoupMessageHeaders* headers, const char* name) {
    const char* text = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 0;
}

void answer(PendingRequest* pending) {
    const bool acknowledged = !pending->last_part;
    static const char kNull[] = "null";
    GInputStream* stream =
        g_memory_input_stream_new_from_data(acknowledged ? "" : kNull, acknowledged ? 0 : 4, nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, acknowledged ? 0 : 4);
    webkit_uri_scheme_response_set_status(response, acknowledged ? 202 : 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", pending->origin.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(pending->request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_object_unref(pending->request);
    delete pending;
}

void on_body_read(GObject* stream, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingRequest*>(data);
    gsize read = 0;
    GError* error = nullptr;
    g_input_stream_read_all_finish(G_INPUT_STREAM(stream), result, &read, &error);
    g_clear_error(&error);
    g_object_unref(stream);
    answer(pending);
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    const std::uint64_t total = header_number(headers, "x-kestrune-total");
    const std::uint64_t end =
        header_number(headers, "x-kestrune-offset") + header_number(headers, "x-kestrune-length");
    auto* pending = new PendingRequest{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                       origin != nullptr ? origin : "*", total == 0 || end >= total};
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (body == nullptr) {
        answer(pending);
        return;
    }
    g_input_stream_read_all_async(body, scratch().data(), scratch().size(), G_PRIORITY_DEFAULT, nullptr,
                                  on_body_read, pending);
}

}  // namespace

int main(int argc, char** argv) {
    bool one_part_at_a_time = false;
    bool sandbox = false;
    while (argc > 1 && std::string_view(argv[1]).starts_with("--")) {
        const std::string_view option = argv[1];
        if (option == "--one-part-at-a-time") {
            one_part_at_a_time = true;
        } else if (option == "--sandbox") {
            sandbox = true;
        } else {
            break;
        }
        --argc;
        ++argv;
    }
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr,
                     "usage: scheme_floor [--one-part-at-a-time] [--sandbox] <page url> "
                     "[<certificate PEM> <host>]\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_sandbox_enabled(context, sandbox ? TRUE : FALSE);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          kScheme);
    webkit_web_context_register_uri_scheme(context, kScheme, on_request, nullptr, nullptr);
    if (argc == 4) {
        GError* error = nullptr;
        GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[2], &error);
        if (certificate == nullptr) {
            std::fprintf(stderr, "scheme_floor: %s\n", error->message);
            return 2;
        }
        webkit_web_context_allow_tls_certificate_for_host(context, certificate, argv[3]);
        g_object_unref(certificate);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string source(kestrune::transport::page_script());
    if (one_part_at_a_time) {
        constexpr std::string_view kTwoInFlight = "const partsInFlight = 2;";
        const auto at = source.find(kTwoInFlight);
        if (at == std::string::npos) {
            std::fprintf(stderr,
                         "scheme_floor: the page script no longer says how many parts travel at once\n");
            return 2;
        }
        source.replace(at, kTwoInFlight.size(), "const partsInFlight = 1;");
    }
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "scheme floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_main();
    return 0;
}
