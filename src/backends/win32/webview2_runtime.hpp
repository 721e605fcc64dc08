#pragma once
// The WebView2 loader (WebView2Loader.dll, shipped beside the executable and loaded at run time) and the
// check that the WebView2 runtime it starts is installed.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <WebView2.h>

namespace kestrune::win32 {

// The oldest runtime that registers the application's own schemes when its environment is made (custom
// scheme registration came with runtime 110.0.1587.40); an older one opens the window, and every call fails.
inline constexpr std::string_view kOldestUsableRuntime = "110.0.1587.40";

// The start-up error for an installed runtime older than kOldestUsableRuntime; nullopt for a newer one, and
// for a version text that does not begin with dotted numbers (which cannot be judged).
std::optional<std::string> runtime_too_old(std::string_view version);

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
