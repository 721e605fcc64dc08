#include "backends/win32/opener.hpp"

#include <windows.h>

#include <shellapi.h>

#include <utility>

#include "backends/win32/engine_event_scope.hpp"
#include "backends/win32/system_error_text.hpp"
#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {

ShellOpener::ShellOpener(Launch launch) : launch_(std::move(launch)) {}

void ShellOpener::queue_with(Queue queue, platform::Log& log) {
    queue_ = std::move(queue);
    log_ = &log;
}

std::expected<void, std::string> ShellOpener::shell_execute(const std::wstring& target) {
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof(execute);
    // No dialog of the shell's own (no program for the link, for instance): the failure comes back here.
    execute.fMask = SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = L"open";
    execute.lpFile = target.c_str();
    execute.nShow = SW_SHOWNORMAL;
    SetLastError(ERROR_SUCCESS);
    if (ShellExecuteExW(&execute)) {
        return {};
    }
    const DWORD error = GetLastError();
    const auto answer = reinterpret_cast<INT_PTR>(execute.hInstApp);
    return std::unexpected(system_error_text(error != ERROR_SUCCESS ? error : static_cast<DWORD>(answer)));
}

std::expected<void, std::string> ShellOpener::open_link(std::string_view url) {
    std::wstring target = wide_text(url);
    if (!EngineEventScope::active() || !queue_) {
        return launch_(target);
    }
    return queue_([launch = launch_, log = log_, target = std::move(target)] {
        if (auto opened = launch(target); !opened && log != nullptr) {
            log->debug("a link could not be opened: " + opened.error());
        }
    });
}

std::expected<void, std::string> ShellOpener::open_folder(const std::filesystem::path& folder) {
    // Only an existing folder is handed over, so a path that names a file never starts a program.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return std::unexpected(std::string("The folder does not exist"));
    return launch_(folder.native());
}

}  // namespace kestrune::win32
