#pragma once
// The application's own page for a start page that cannot be shown: one sentence that says what failed and
// a "Try again" button that loads the start page. The page (shell/offline.html) holds the sentences; the
// window loads it from the local content with the reason in its query.

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::app {

enum class LoadFailure {
    no_network,           // the service's host could not be looked up or reached
    service_unreachable,  // the host was reached but the service did not answer
    certificate_refused,  // the service's certificate was not accepted
    page_crashed,         // the page stopped again and again and was not reloaded any more
    other,
};

inline constexpr std::string_view kLoadFailurePagePath = "/offline.html";
// The marker in the page that is replaced by the start page's address.
inline constexpr std::string_view kStartPageMarker = "{{start-page}}";

// The reason's name as the page's query carries it ("network", "service", "certificate", "crashed",
// "other").
std::string_view reason_name(LoadFailure failure);
std::optional<LoadFailure> failure_from_reason_name(std::string_view name);

// "<local scheme>://localhost/offline.html?reason=<name>".
std::string load_failure_page_address(std::string_view local_scheme, LoadFailure failure);

// The page's HTML with every marker replaced by the start page's address, escaped for HTML.
std::string load_failure_page_html(std::string_view page_template, std::string_view start_page);

}  // namespace kestrune::app
