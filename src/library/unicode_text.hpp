#pragma once
// Text conversions for path text. Broken input never fails: each maximal invalid UTF-8 subsequence or
// unpaired UTF-16 surrogate becomes U+FFFD. The UTF-8 decoder and encoder themselves are the URL library's.

#include <string>
#include <string_view>

namespace kestrune::library {

// Converts UTF-16 text to UTF-8, each unpaired surrogate replaced by U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

// The same text as valid UTF-8: invalid sequences replaced by U+FFFD, everything else unchanged.
std::string valid_utf8(std::string_view bytes);

}  // namespace kestrune::library
