#pragma once
// Win32 error codes as std::error_code: the code itself travels to whoever writes the message, whose
// message() is the system's own sentence in the user's language (FormatMessageW), and which still compares
// equal to the portable conditions (std::errc::file_exists, not_supported, ...) the core tests for.

#include <cstdint>
#include <system_error>

namespace kestrune::os {

const std::error_category& win32_category();

// The Win32 error `code` (GetLastError()'s kind).
std::error_code win32_error(std::uint32_t code);

// The calling thread's last Win32 error.
std::error_code last_win32_error();

}  // namespace kestrune::os
