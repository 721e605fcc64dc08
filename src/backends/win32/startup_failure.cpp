/*
 * Shows the startup error in a message box without an owner window, so it works before any window
 * exists.
 */
#include "backends/win32/startup_failure.hpp"

#include <windows.h>

#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {

void show_startup_failure(std::string_view text) {
    MessageBoxW(nullptr, wide_text(text).c_str(), L"KESTRUNE", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace kestrune::win32
