#include "base/headers.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace kestrune::base {

bool is_visible_ascii_or_tab(std::string_view value) {
    return std::ranges::all_of(value, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
}

std::optional<std::string_view> Headers::get(std::string_view name) const {
    for (const auto& [header_name, value] : entries_) {
        if (ascii_equal_ignoring_case(header_name, name)) {
            if (!is_visible_ascii_or_tab(value)) {
                return std::nullopt;
            }
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

}  // namespace kestrune::base
