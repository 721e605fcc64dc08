// KESTRUNE for Windows: a GUI-subsystem program; a failed start is shown in a message box, exit status 1.

#include <windows.h>

#include <sstream>
#include <string>

#include "app/identity.hpp"
#include "app/main_capability.hpp"
#include "app/run_application.hpp"
#include "backends/win32/backend.hpp"
#include "backends/win32/startup_failure.hpp"
#include "backends/win32/taskbar_identity.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // First, before any window: the taskbar groups the windows under the identity the shortcut carries. A
    // failure only loses that grouping.
    const kestrune::app::Identity& identity = kestrune::app::identity();
    (void)kestrune::win32::set_taskbar_identity(identity.application_id);
    std::ostringstream errors;
    int status = 0;
    {
        kestrune::win32::Win32Backend backend(identity, kestrune::app::main_capability(identity));
        status = kestrune::app::run_application(backend, identity, errors);
    }
    if (std::string text = errors.str(); !text.empty()) {
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        kestrune::win32::show_startup_failure(text);
    }
    return status;
}
