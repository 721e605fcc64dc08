#pragma once
// The application's identity on the taskbar (its App User Model ID): set before any window exists, so that
// the windows, their taskbar button and the Start-menu shortcut that carries the same ID group together.

#include <expected>
#include <string>
#include <string_view>

namespace kestrune::win32 {

// Sets the process's explicit App User Model ID; the system's failure text when it cannot.
std::expected<void, std::string> set_taskbar_identity(std::string_view application_id);

}  // namespace kestrune::win32
