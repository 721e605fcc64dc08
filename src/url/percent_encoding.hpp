#pragma once
// Percent-encode sets and percent-encoding / -decoding of UTF-8 text.

#include <string>
#include <string_view>

namespace kestrune::url {

enum class EncodeSet {
    c0_control,
    fragment,
    query,
    special_query,
    path,
    userinfo,
    component,
    form_urlencoded,
};

// Whether the set holds the code point. Every set holds the C0 controls and every code point above U+007E.
bool in_encode_set(char32_t code_point, EncodeSet set);

// Appends the code point, or "%XX" for each byte of its UTF-8 form when the set holds it.
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);

std::string percent_encode(std::u32string_view code_points, EncodeSet set);

// "%" followed by two hex digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view bytes);

}  // namespace kestrune::url
