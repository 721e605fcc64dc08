/*
 * Hands the application's identifier to the shell for the whole process and turns a refusal into
 * readable text.
 */
#include "backends/win32/taskbar_identity.hpp"

#include <windows.h>

#include <shobjidl.h>

#include "backends/win32/system_error_text.hpp"
#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {

std::expected<void, std::string> set_taskbar_identity(std::string_view application_id) {
    const HRESULT set = SetCurrentProcessExplicitAppUserModelID(wide_text(application_id).c_str());
    if (FAILED(set)) {
        // The cast keeps the HRESULT's bits and only drops the sign, which is the form
        // system_error_text takes.
        return std::unexpected(system_error_text(static_cast<std::uint32_t>(set)));
    }
    return {};
}

}  // namespace kestrune::win32
