#include "backends/win32/desktop_app.hpp"

#include <windows.h>

#include <objbase.h>

#include "backends/win32/webview2_runtime.hpp"

namespace kestrune::win32 {
namespace {

// COM for the main thread, in the single-threaded apartment that the shell's dialogs, OLE drag and drop
// and WebView2 need.
class ComApartment {
  public:
    ComApartment() : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (initialized_)
            CoUninitialize();
    }
    bool initialized() const { return initialized_; }

  private:
    bool initialized_;
};

}  // namespace

std::expected<int, std::string> run_desktop_app() {
    const ComApartment com;
    if (!com.initialized())
        return std::unexpected(std::string("COM could not be initialised on the main thread"));
    const auto loader = WebView2Loader::load();
    if (!loader)
        return std::unexpected(loader.error());
    if (const auto version = loader->runtime_version(); !version)
        return std::unexpected(version.error() + "; install it and start KESTRUNE again");
    // The main window, its web view and the command transport follow the platform seam; until they are in
    // place this build stops here on a machine that has the runtime, and says so.
    return std::unexpected(
        std::string("this build of KESTRUNE for Windows does not have its main window yet"));
}

}  // namespace kestrune::win32
