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

// Decides whether a navigation of the window's page may happen (true) or is cancelled. Only a navigation of
// the page at the top level may reach the system opener; a frame's navigation never starts an outside
// program.
struct NavigationRule {
    // A navigation of the page at the top level; a refused web or mail link is handed to the system opener.
    std::function<bool(std::string_view target)> top_level;
    // A navigation inside a frame of the page; opens nothing.
    std::function<bool(std::string_view target)> frame;
    // For an engine that learns only once a load is under way whether it is the top level's: true lets the
    // navigation start, and the engine then applies `top_level` or `frame` before anything of it is shown;
    // false refuses it whichever it is, opening nothing.
    std::function<bool(std::string_view target)> before_placed;
};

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
