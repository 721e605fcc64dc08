/*
 * Validates the sample id header by length and then character by character, and gives back a
 * lower-case copy.
 */
#include "bridge/sample_id.hpp"

#include "base/ascii.hpp"

namespace kestrune::bridge {

namespace {

constexpr std::size_t kSampleIdLength = 36;

// Explicit ranges keep the test independent of the locale and well defined for negative char
// values.
constexpr bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr bool is_hyphen_position(std::size_t index) {
    return index == 8 || index == 13 || index == 18 || index == 23;
}

}  // namespace

bool is_sample_id(std::string_view text) {
    if (text.size() != kSampleIdLength) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool ok = is_hyphen_position(i) ? text[i] == '-' : is_hex_digit(text[i]);
        if (!ok) {
            return false;
        }
    }
    return true;
}

base::Result<std::string> sample_id_from(const base::Headers& headers) {
    const auto value = headers.get(kSampleIdHeader);
    if (!value || !is_sample_id(*value)) {
        return base::fail(std::string(kMissingSampleId));
    }
    // Lowering comes after validation, so ids that differ only in the case of their digits give
    // the same string.
    return base::ascii_lower(*value);
}

}  // namespace kestrune::bridge
