#pragma once
// ASCII letter case, for ids that are keys: only 'A'..'Z' change, every other byte stays as it is.

#include <string>
#include <string_view>

namespace kestrune::bridge {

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

}  // namespace kestrune::bridge
