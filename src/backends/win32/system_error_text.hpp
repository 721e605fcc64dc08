#pragma once
// The system's own sentence for a Win32 error code or an HRESULT, as UTF-8 without the trailing line break.

#include <cstdint>
#include <string>

namespace kestrune::win32 {

std::string system_error_text(std::uint32_t error_or_hresult);

}  // namespace kestrune::win32
