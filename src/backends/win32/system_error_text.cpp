/*
 * Takes the message text from FormatMessageW, trims its end and converts it to UTF-8; the variant
 * with the code builds on that result.
 */
#include "backends/win32/system_error_text.hpp"

#include <windows.h>

#include <cstdio>
#include <string_view>

#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {

std::string system_error_text(std::uint32_t error_or_hresult) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system writes a pointer through the buffer argument, hence the
    // cast; IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error_or_hresult, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    std::wstring_view text(buffer != nullptr ? buffer : L"", length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.remove_suffix(1);
    // The view points into the system's buffer, so the conversion must come before LocalFree.
    std::string result = text.empty() ? "Windows error " + std::to_string(error_or_hresult) : utf8_text(text);
    LocalFree(buffer);
    return result;
}

std::string system_error_text_and_code(std::uint32_t error_or_hresult) {
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08lX", static_cast<unsigned long>(error_or_hresult));
    return system_error_text(error_or_hresult) + " (" + code + ")";
}

}  // namespace kestrune::win32
