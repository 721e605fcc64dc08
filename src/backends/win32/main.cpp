// KESTRUNE for Windows: a GUI-subsystem program; a failed start is shown in a message box, exit status 1.

#include <windows.h>

#include "backends/win32/desktop_app.hpp"
#include "backends/win32/startup_failure.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const auto ended = kestrune::win32::run_desktop_app();
    if (!ended) {
        kestrune::win32::show_startup_failure("error while running KESTRUNE: " + ended.error());
        return 1;
    }
    return *ended;
}
