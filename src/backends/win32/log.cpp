#include "backends/win32/log.hpp"

#include <windows.h>

#include <string>

#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {

namespace {

bool debug_switched_on() {
    wchar_t value[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"KESTRUNE_LOG", value, 16);
    return length > 0 && length < 16 && CompareStringOrdinal(value, -1, L"debug", -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

DebugLog::DebugLog() : on_(debug_switched_on()) {}

void DebugLog::debug(std::string_view message) {
    if (!on_) {
        return;
    }
    const std::string line = "kestrune: " + std::string(message) + "\n";
    std::lock_guard lock(mutex_);
    OutputDebugStringW(wide_text(line).c_str());
    const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    if (errors != nullptr && errors != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(errors, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

}  // namespace kestrune::win32
