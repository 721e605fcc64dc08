#include "backends/win32/shell_opener.hpp"

#include <windows.h>

#include <shellapi.h>

#include "backends/win32/system_error_text.hpp"
#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {
namespace {

std::expected<void, std::string> shell_open(const std::wstring& target) {
    // ShellExecuteW answers with a value above 32 on success; the reason of a failure is in the last error.
    SetLastError(ERROR_SUCCESS);
    const auto answer = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (answer > 32)
        return {};
    const DWORD error = GetLastError();
    return std::unexpected(system_error_text(error != ERROR_SUCCESS ? error : static_cast<DWORD>(answer)));
}

}  // namespace

std::expected<void, std::string> ShellOpener::open_link(std::string_view url) {
    return shell_open(wide_text(url));
}

std::expected<void, std::string> ShellOpener::open_folder(const std::filesystem::path& folder) {
    // Only an existing folder is handed over, so a path that names a file never starts a program.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return std::unexpected(std::string("The folder does not exist"));
    return shell_open(folder.native());
}

}  // namespace kestrune::win32
