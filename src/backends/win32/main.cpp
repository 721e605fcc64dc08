// KESTRUNE for Windows: a GUI-subsystem program; a failed start is shown in a message box, exit status 1.

#include <windows.h>

#include <sstream>
#include <string>

#include "app/identity.hpp"
#include "app/run_application.hpp"
#include "backends/win32/backend.hpp"
#include "backends/win32/startup_failure.hpp"
#include "backends/win32/taskbar_identity.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // First, before any window: the taskbar groups the windows under the identity the shortcut carries. A
    // failure only loses that grouping.
    (void)kestrune::win32::set_taskbar_identity(kestrune::app::identity().application_id);
    std::ostringstream errors;
    int status = 0;
    {
        kestrune::win32::Win32Backend backend;
        status = kestrune::app::run_application(backend, kestrune::app::identity(), errors);
    }
    if (std::string text = errors.str(); !text.empty()) {
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        kestrune::win32::show_startup_failure(text);
    }
    return status;
}
