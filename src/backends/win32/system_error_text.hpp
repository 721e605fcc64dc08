#pragma once
// The system's own sentence for a Win32 error code or an HRESULT, as UTF-8 without the trailing line break.

#include <cstdint>
#include <string>

namespace kestrune::win32 {

std::string system_error_text(std::uint32_t error_or_hresult);

// The sentence followed by the code itself in hexadecimal, "(0x80070005)", which a report from a user's
// machine can be matched by.
std::string system_error_text_and_code(std::uint32_t error_or_hresult);

}  // namespace kestrune::win32
