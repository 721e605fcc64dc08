#pragma once
// The application identifier: the service domain's labels in reverse order, then ".kestrune"
// (farrowdeck.com → com.farrowdeck.kestrune). It names the per-user data folders and keys the single-instance
// facility, so it is computed once, at compile time, from the configured service host.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune::app {

inline constexpr std::string_view kApplicationIdSuffix = ".kestrune";

// Writes the labels of `domain` in reverse order into `out` (exactly domain.size() characters).
constexpr void write_reversed_labels(std::string_view domain, char* out) {
    std::size_t written = 0;
    std::size_t end = domain.size();
    while (true) {
        const std::size_t dot = domain.rfind('.', end == 0 ? 0 : end - 1);
        const std::size_t start = (dot == std::string_view::npos || dot >= end) ? 0 : dot + 1;
        for (std::size_t i = start; i < end; ++i) {
            out[written++] = domain[i];
        }
        if (start == 0) {
            return;
        }
        out[written++] = '.';
        end = start - 1;
    }
}

// The identifier for a service domain, usable at run time (tests) and in constant expressions.
constexpr std::string application_id_for(std::string_view service_domain) {
    std::string id(service_domain.size() + kApplicationIdSuffix.size(), '\0');
    write_reversed_labels(service_domain, id.data());
    for (std::size_t i = 0; i < kApplicationIdSuffix.size(); ++i) {
        id[service_domain.size() + i] = kApplicationIdSuffix[i];
    }
    return id;
}

// The same identifier as a fixed array, for a constant that lives as long as the program.
template <std::size_t DomainSize>
constexpr std::array<char, DomainSize + kApplicationIdSuffix.size()> application_id_chars(
    std::string_view service_domain) {
    std::array<char, DomainSize + kApplicationIdSuffix.size()> id{};
    write_reversed_labels(service_domain.substr(0, DomainSize), id.data());
    for (std::size_t i = 0; i < kApplicationIdSuffix.size(); ++i) {
        id[DomainSize + i] = kApplicationIdSuffix[i];
    }
    return id;
}

static_assert(application_id_for("farrowdeck.com") == "com.farrowdeck.kestrune");
static_assert(application_id_for("localhost") == "localhost.kestrune");

}  // namespace kestrune::app
