#pragma once
// The main window as portable data: its label, title, sizes and start page, and the navigation rule it is
// built with. A backend turns the description into a real window through a WindowBuilder.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "app/identity.hpp"
#include "platform/main_window.hpp"
#include "platform/platform.hpp"
#include "url/url.hpp"

namespace kestrune::app {

using platform::kMainWindowLabel;
inline constexpr std::string_view kStartPagePath = "/kestrune";
inline constexpr platform::Size kMainWindowInnerSize{1280, 860};
inline constexpr platform::Size kMainWindowMinimumSize{900, 600};

// Decides, before a navigation of the window's page starts, whether it may happen (true) or is cancelled.
using NavigationRule = std::function<bool(std::string_view target)>;

struct WindowDescription {
    std::string label;
    std::string title;
    url::Url start_page;          // loaded from the network, never from the embedded local page
    platform::Size inner_size;    // logical pixels
    platform::Size minimum_size;  // logical pixels, inner
};

// Builds a window and its web view in one step. Main thread.
class WindowBuilder {
  public:
    virtual ~WindowBuilder() = default;
    // The window is kept by the shell (found by its label); a failure text when it cannot be built.
    virtual std::expected<void, std::string> build_window(const WindowDescription& description,
                                                          NavigationRule navigation_rule) = 0;
};

// "https://<service host>/kestrune", with ":<port>" when the service port is not the https default.
std::string start_page_address(const Identity& identity);

// The main window's settings; the start page is parsed anew on every call.
std::expected<WindowDescription, std::string> main_window_description(const Identity& identity);

}  // namespace kestrune::app
