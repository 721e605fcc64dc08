#pragma once
// Text between the core (UTF-8) and the Win32 wide-character calls (UTF-16).

#include <string>
#include <string_view>

namespace kestrune::win32 {

// UTF-16 text as UTF-8, each unpaired surrogate replaced by U+FFFD (the path text rule).
std::string utf8_text(std::wstring_view wide);

// UTF-8 text as UTF-16; invalid sequences become U+FFFD.
std::wstring wide_text(std::string_view utf8);

}  // namespace kestrune::win32
