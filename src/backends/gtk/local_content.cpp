/*
 * Answers requests for one URI scheme with HTML pages held in memory, which are built once at
 * installation and handed to the web context as the request callback's data.
 */
#include "backends/gtk/local_content.hpp"

#include <string>

#include <gio/gio.h>

#include "app/local_pages.hpp"

namespace kestrune::gtk {

namespace {

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const std::string* page =
        uri != nullptr ? app::local_page_at(*static_cast<const app::LocalPages*>(data), uri) : nullptr;
    // A missing address ends like an unknown one, as a not-found error.
    if (page == nullptr) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
        webkit_uri_scheme_request_finish_error(request, error);
        // WebKit keeps its own copy of the error, so this one is still ours to free.
        g_error_free(error);
        return;
    }
    // The pages live as long as the context that serves them.
    GInputStream* stream =
        g_memory_input_stream_new_from_data(page->data(), static_cast<gssize>(page->size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page->size()), "text/html");
    // Drops only our reference; the request holds its own while the page is read.
    g_object_unref(stream);
}

void free_pages(gpointer data) {
    delete static_cast<app::LocalPages*>(data);
}

}  // namespace

void install_local_content(WebKitWebContext* context, std::string_view scheme, std::string_view start_page) {
    auto* pages = new app::LocalPages(app::local_pages(start_page));
    // A string_view need not end in a null byte, which the C call relies on.
    const std::string name(scheme);
    webkit_web_context_register_uri_scheme(context, name.c_str(), &on_request, pages, &free_pages);
}

}  // namespace kestrune::gtk
