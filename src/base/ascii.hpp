#pragma once
// ASCII letter case, for ids that are keys: only 'A'..'Z' change, every other byte stays as it is. And the
// spaces and tabs around a header value's items.

#include <algorithm>
#include <string>
#include <string_view>

namespace kestrune::base {

constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        c = ascii_lower(c);
    }
    return lowered;
}

// Header names and similar keys: equal when they differ at most in the case of ASCII letters.
constexpr bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Without the spaces and tabs at either end (the optional white space around a header value or list item).
constexpr std::string_view trim_spaces(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace kestrune::base
