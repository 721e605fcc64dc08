#pragma once
// UTF-8 decoding as browsers do it: every invalid sequence becomes one U+FFFD per maximal subpart, a BOM is
// kept, and decoding never fails.

#include <string>
#include <string_view>

namespace kestrune::url {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

std::u32string decode_utf8(std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value; anything else (a surrogate, beyond U+10FFFF) as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

std::string encode_utf8(std::u32string_view code_points);

// The bytes decoded and encoded again: valid UTF-8 passes unchanged, invalid sequences become U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace kestrune::url
