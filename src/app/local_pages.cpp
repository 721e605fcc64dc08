/*
 * Copies the two embedded pages into strings, filling in the start page address once, and later
 * picks one of them by address. The lookup returns a pointer into the LocalPages it was given, so
 * that object must outlive the use of the result.
 */
#include "app/local_pages.hpp"

#include <cstddef>

#include "app/load_failure_page.hpp"
#include "url/url.hpp"

namespace kestrune::resources {
extern const unsigned char local_index_html[];
extern const std::size_t local_index_html_size;
extern const unsigned char load_failure_html[];
extern const std::size_t load_failure_html_size;
}  // namespace kestrune::resources

namespace kestrune::app {

namespace {

constexpr std::string_view kHost = "localhost";
constexpr std::string_view kIndexPath = "/index.html";

std::string_view as_text(const unsigned char* bytes, std::size_t size) {
    // The length comes from the separate size constant, so the bytes need no terminating zero.
    return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

LocalPages local_pages(std::string_view start_page) {
    return LocalPages{
        .index = std::string(as_text(resources::local_index_html, resources::local_index_html_size)),
        .load_failure = load_failure_page_html(
            as_text(resources::load_failure_html, resources::load_failure_html_size), start_page),
    };
}

const std::string* local_page_at(const LocalPages& pages, std::string_view address) {
    const auto parsed = url::Url::parse(address);
    // An address without a host fails the comparison too, since an empty optional equals no
    // string. The scheme takes no part in the choice.
    if (!parsed || parsed->serialized_host() != kHost || parsed->port_number()) {
        return nullptr;
    }
    if (parsed->path() == kIndexPath) {
        return &pages.index;
    }
    if (parsed->path() == kLoadFailurePagePath) {
        return &pages.load_failure;
    }
    return nullptr;
}

}  // namespace kestrune::app
