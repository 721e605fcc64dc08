#include "backends/gtk/local_content.hpp"

#include <cstddef>
#include <string>

#include <gio/gio.h>

#include "url/url.hpp"

namespace kestrune::resources {
extern const unsigned char local_index_html[];
extern const std::size_t local_index_html_size;
}  // namespace kestrune::resources

namespace kestrune::gtk {

namespace {

constexpr std::string_view kHost = "localhost";
constexpr std::string_view kIndexPath = "/index.html";

bool is_index(const char* uri) {
    const auto address = uri != nullptr ? url::Url::parse(uri) : std::nullopt;
    return address && address->serialized_host() == kHost && !address->port_number() &&
           address->path() == kIndexPath;
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
    if (!is_index(webkit_uri_scheme_request_get_uri(request))) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* page = g_memory_input_stream_new_from_data(
        resources::local_index_html, static_cast<gssize>(resources::local_index_html_size), nullptr);
    webkit_uri_scheme_request_finish(request, page, static_cast<gint64>(resources::local_index_html_size),
                                     "text/html");
    g_object_unref(page);
}

}  // namespace

void install_local_content(WebKitWebContext* context, std::string_view scheme) {
    const std::string name(scheme);
    webkit_web_context_register_uri_scheme(context, name.c_str(), &on_request, nullptr, nullptr);
}

}  // namespace kestrune::gtk
