#include "backends/gtk/local_content.hpp"

#include <cstddef>
#include <string>

#include <gio/gio.h>

#include "app/load_failure_page.hpp"
#include "url/url.hpp"

namespace kestrune::resources {
extern const unsigned char local_index_html[];
extern const std::size_t local_index_html_size;
extern const unsigned char load_failure_html[];
extern const std::size_t load_failure_html_size;
}  // namespace kestrune::resources

namespace kestrune::gtk {

namespace {

constexpr std::string_view kHost = "localhost";
constexpr std::string_view kIndexPath = "/index.html";

struct LocalPages {
    std::string index;
    std::string load_failure;
};

std::string_view as_text(const unsigned char* bytes, std::size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

// The page at a local address, or nullptr. The query (the failure page's reason) does not pick the page.
const std::string* page_at(const LocalPages& pages, const char* uri) {
    const auto address = uri != nullptr ? url::Url::parse(uri) : std::nullopt;
    if (!address || address->serialized_host() != kHost || address->port_number()) {
        return nullptr;
    }
    if (address->path() == kIndexPath) {
        return &pages.index;
    }
    if (address->path() == app::kLoadFailurePagePath) {
        return &pages.load_failure;
    }
    return nullptr;
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    const std::string* page =
        page_at(*static_cast<const LocalPages*>(data), webkit_uri_scheme_request_get_uri(request));
    if (page == nullptr) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The pages live as long as the context that serves them.
    GInputStream* stream =
        g_memory_input_stream_new_from_data(page->data(), static_cast<gssize>(page->size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page->size()), "text/html");
    g_object_unref(stream);
}

void free_pages(gpointer data) {
    delete static_cast<LocalPages*>(data);
}

}  // namespace

void install_local_content(WebKitWebContext* context, std::string_view scheme, std::string_view start_page) {
    auto* pages = new LocalPages{
        .index = std::string(as_text(resources::local_index_html, resources::local_index_html_size)),
        .load_failure = app::load_failure_page_html(
            as_text(resources::load_failure_html, resources::load_failure_html_size), start_page),
    };
    const std::string name(scheme);
    webkit_web_context_register_uri_scheme(context, name.c_str(), &on_request, pages, &free_pages);
}

}  // namespace kestrune::gtk
