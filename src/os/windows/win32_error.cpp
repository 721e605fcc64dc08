/*
 * Carries Win32 error numbers as std::error_code values under one shared category. The number is
 * stored as it is; its text is fetched from the system only when message() is called. Comparing a
 * code with a std::errc value goes through default_error_condition, which looks the number up in a
 * fixed switch.
 */
#include "os/windows/win32_error.hpp"

#include <windows.h>

#include <string>
#include <string_view>

namespace kestrune::os {

namespace {

std::string utf8(std::wstring_view text) {
    // WideCharToMultiByte treats a length of zero as an error, so empty text returns early.
    if (text.empty()) {
        return {};
    }
    // Given no output buffer, this call only measures. The input length is explicit, so no
    // terminating null is counted: a lone "é" gives 2.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(), size,
                            nullptr, nullptr);
    }
    return converted;
}

// The portable condition a Win32 code means, where the core tests for one.
std::errc condition_of(DWORD code, bool& known) {
    known = true;
    switch (code) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::errc::file_exists;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return std::errc::no_such_file_or_directory;
        // These three become indistinguishable as a condition; the error code's own value still
        // tells them apart.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return std::errc::permission_denied;
        case ERROR_WRITE_PROTECT:
            return std::errc::read_only_file_system;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::errc::no_space_on_device;
        case ERROR_FILENAME_EXCED_RANGE:
            return std::errc::filename_too_long;
        case ERROR_DIRECTORY:
            return std::errc::not_a_directory;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return std::errc::not_supported;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
            return std::errc::invalid_argument;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return std::errc::not_enough_memory;
        case ERROR_BUSY:
            return std::errc::device_or_resource_busy;
        default:
            // The io_error below is a placeholder that default_error_condition discards when
            // `known` is false.
            known = false;
            return std::errc::io_error;
    }
}

class Win32Category final : public std::error_category {
  public:
    const char* name() const noexcept override { return "win32"; }

    // The system's sentence in the user's language (the language search of FormatMessageW), without the
    // line break it ends with.
    std::string message(int code) const override {
        wchar_t* buffer = nullptr;
        // Inserts such as %1 are left as text, because no arguments are passed to fill them.
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        std::wstring_view text(buffer != nullptr ? buffer : L"", length);
        while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
            text.remove_suffix(1);
        }
        // The unsigned cast keeps high codes readable: 0x80070005 prints as 2147942405, not as a
        // negative number.
        std::string result =
            text.empty() ? "Windows error " + std::to_string(static_cast<DWORD>(code)) : utf8(text);
        // `text` points into this buffer, so it is freed only after `result` holds its own copy.
        LocalFree(buffer);
        return result;
    }

    std::error_condition default_error_condition(int code) const noexcept override {
        bool known = false;
        const std::errc condition = condition_of(static_cast<DWORD>(code), known);
        // An unmapped code stays in this category and so equals no std::errc value.
        return known ? std::make_error_condition(condition) : std::error_condition(code, *this);
    }
};

}  // namespace

const std::error_category& win32_category() {
    // Categories compare by address, so every code must refer to this one object.
    static const Win32Category category;
    return category;
}

std::error_code win32_error(std::uint32_t code) {
    return {static_cast<int>(code), win32_category()};
}

std::error_code last_win32_error() {
    // Later API calls may overwrite the value, so call this before any clean-up.
    return win32_error(GetLastError());
}

}  // namespace kestrune::os
