#pragma once
// Lossless-where-possible conversions between UTF-8, UTF-16 and code points. Broken input never fails:
// each maximal invalid subsequence (UTF-8) or unpaired surrogate (UTF-16) becomes U+FFFD.

#include <string>
#include <string_view>

namespace kestrune::library {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Decodes UTF-8 bytes into Unicode scalar values, the way the Encoding Standard's UTF-8 decoder does.
std::u32string decode_utf8(std::string_view bytes);

// Encodes Unicode scalar values as UTF-8; surrogates and values above U+10FFFF are written as U+FFFD.
std::string encode_utf8(std::u32string_view code_points);

// Converts UTF-16 text to UTF-8, each unpaired surrogate replaced by U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

// The same text as valid UTF-8: invalid sequences replaced by U+FFFD, everything else unchanged.
std::string valid_utf8(std::string_view bytes);

}  // namespace kestrune::library
