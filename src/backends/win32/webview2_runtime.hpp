#pragma once
// The WebView2 loader (WebView2Loader.dll, shipped beside the executable and loaded at run time) and the
// check that the WebView2 runtime it starts is installed.

#include <expected>
#include <string>

#include <WebView2.h>

namespace kestrune::win32 {

class WebView2Loader {
  public:
    // Loads the loader from the executable's own folder; a failure text when it is missing or unusable.
    static std::expected<WebView2Loader, std::string> load();

    // The installed runtime's version, or the failure text that says the runtime is not installed.
    std::expected<std::string, std::string> runtime_version() const;

    decltype(&CreateCoreWebView2EnvironmentWithOptions) create_environment = nullptr;

  private:
    decltype(&GetAvailableCoreWebView2BrowserVersionString) available_version_ = nullptr;
};

}  // namespace kestrune::win32
