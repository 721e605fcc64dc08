/*
 * Makes links of a scheme start a program by writing four text values under the current user's
 * registry classes. A registration checks the path, builds the wanted values, reads each one back
 * and writes just those that differ, so a repeated call with the same program changes nothing.
 * Writing stops at the first failure and keeps what was already written; a later call finds those
 * values equal and carries on with the rest.
 */
#include "backends/win32/scheme_registration.hpp"

#include <windows.h>

#include <optional>

#include "backends/win32/system_error_text.hpp"
#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {
namespace {

// A missing value, one of another type or one that grew between the two calls gives nullopt. That
// equals no string, not even an empty one, so register_scheme writes the value anew.
std::optional<std::wstring> read_text(const RegistryText& value) {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, value.key.c_str(), value.name.c_str(), RRF_RT_REG_SZ, nullptr,
                     nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, value.key.c_str(), value.name.c_str(), RRF_RT_REG_SZ, nullptr,
                     text.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // The second call sets the byte count to what it copied, terminator included: "URL:abc" comes
    // back as 16 bytes, so 8 characters, and the loop below leaves 7. With the terminator kept,
    // the comparison with the wanted text would fail.
    text.resize(bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

std::expected<void, std::string> write_text(const RegistryText& value) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, value.key.c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        // The registry counts in bytes and stores the terminator too: "URL:abc" takes (7 + 1) * 2
        // = 16, empty data 2.
        const auto bytes = static_cast<DWORD>((value.data.size() + 1) * sizeof(wchar_t));
        status = RegSetValueExW(key, value.name.empty() ? nullptr : value.name.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(value.data.c_str()), bytes);
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS)
        return std::unexpected(system_error_text(static_cast<std::uint32_t>(status)));
    return {};
}

}  // namespace

std::vector<RegistryText> scheme_registry_values(std::wstring_view scheme,
                                                 const std::filesystem::path& program) {
    const std::wstring key = L"Software\\Classes\\" + std::wstring(scheme);
    // The quotes keep a path with spaces in one piece: C:\My Apps\k.exe gives the command "C:\My
    // Apps\k.exe" "%1", where the shell puts the link for %1.
    const std::wstring quoted_program = L"\"" + program.native() + L"\"";
    return {
        {key, L"", L"URL:" + std::wstring(scheme)},
        {key, L"URL Protocol", L""},
        {key + L"\\DefaultIcon", L"", quoted_program + L",0"},
        {key + L"\\shell\\open\\command", L"", quoted_program + L" \"%1\""},
    };
}

std::expected<bool, std::string> register_scheme(std::wstring_view scheme,
                                                 const std::filesystem::path& program) {
    if (!program.is_absolute())
        return std::unexpected(std::string("The program's path is not absolute"));
    // The shell fills in "%1", "%L", "%*" and the like wherever they stand in the command, inside quotes
    // too, and environment variables such as "%ProgramFiles%" where the value is expanded; no escape for a
    // "%" is honoured by every reader. Such a path could start another program or put the link elsewhere.
    if (program.native().find(L'%') != std::wstring::npos)
        return std::unexpected(
            std::string("A program path holding '%' can't be named in a registry command line"));
    bool written = false;
    for (const RegistryText& value : scheme_registry_values(scheme, program)) {
        if (read_text(value) == value.data)
            continue;
        if (auto result = write_text(value); !result)
            return std::unexpected(result.error());
        written = true;
    }
    return written;
}

std::expected<void, std::string> RegistrySchemeRegistrar::register_scheme(std::string_view scheme) {
    if (program_.empty()) {
        return std::unexpected(std::string("the program's own path cannot be read"));
    }
    // The namespace is spelled out because this method hides the free function of the same name.
    auto written = win32::register_scheme(wide_text(scheme), program_);
    if (!written) {
        return std::unexpected(written.error());
    }
    log_.debug(*written ? "the link scheme " + std::string(scheme) + " now starts this program"
                        : "the link scheme " + std::string(scheme) + " already starts this program");
    return {};
}

}  // namespace kestrune::win32
