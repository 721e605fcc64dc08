/*
 * One table maps failures to the names in the page's query, in both directions, so the name
 * written and the name read back can't drift apart. The HTML side is separate: it copies the
 * template and puts the escaped start page address in place of each marker. The reason is not
 * written into the HTML here; it travels in the address.
 */
#include "app/load_failure_page.hpp"

#include <array>
#include <utility>

namespace kestrune::app {

namespace {

constexpr std::array<std::pair<LoadFailure, std::string_view>, 5> kReasonNames{{
    {LoadFailure::no_network, "network"},
    {LoadFailure::service_unreachable, "service"},
    {LoadFailure::certificate_refused, "certificate"},
    {LoadFailure::page_crashed, "crashed"},
    {LoadFailure::other, "other"},
}};

// Quotes are escaped too, so the result fits in text and in either kind of quoted attribute. An
// ampersand written here is not escaped again, because the loop reads the input and not the
// output.
std::string html_escaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string_view reason_name(LoadFailure failure) {
    for (const auto& [known, name] : kReasonNames) {
        if (known == failure) {
            return name;
        }
    }
    return "other";
}

std::optional<LoadFailure> failure_from_reason_name(std::string_view name) {
    for (const auto& [failure, known] : kReasonNames) {
        if (known == name) {
            return failure;
        }
    }
    // An unknown name gives nullopt, not LoadFailure::other, so the caller can tell the two apart.
    return std::nullopt;
}

std::string load_failure_page_address(std::string_view local_scheme, LoadFailure failure) {
    return std::string(local_scheme) + "://localhost" + std::string(kLoadFailurePagePath) +
           "?reason=" + std::string(reason_name(failure));
}

std::string load_failure_page_html(std::string_view page_template, std::string_view start_page) {
    const std::string address = html_escaped(start_page);
    std::string html;
    std::size_t from = 0;
    for (std::size_t at = page_template.find(kStartPageMarker); at != std::string_view::npos;
         at = page_template.find(kStartPageMarker, from)) {
        html.append(page_template.substr(from, at - from));
        html += address;
        // The search goes on in the template, not in the output, so a marker inside the address is
        // not expanded. For `A{{start-page}}B`, at is 1, from becomes 15, and the last append adds
        // `B`.
        from = at + kStartPageMarker.size();
    }
    html.append(page_template.substr(from));
    return html;
}

}  // namespace kestrune::app
