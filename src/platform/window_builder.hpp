#pragma once
// Builds the main window from its portable description (see app/main_window.hpp).

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "platform/window.hpp"
#include "url/url.hpp"

namespace kestrune::platform {

inline constexpr std::string_view kMainWindowLabel = "main";

// Decides whether a navigation of the window's page may happen (true) or is cancelled. Only a navigation of
// the page at the top level may reach the system opener; a frame's navigation never starts an outside
// program.
struct NavigationRule {
    // A navigation of the page at the top level; a refused web or mail link is handed to the system opener.
    std::function<bool(std::string_view target)> top_level;
    // A navigation of the page at the top level that no user action started and that the page's own top
    // document did not start (a frame of another origin moving the top level): it may stay in the window
    // as `top_level` would let it, but a refused one opens nothing.
    std::function<bool(std::string_view target)> top_level_unprompted;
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
    url::Url start_page;  // loaded from the network, never from the embedded local page
    Size inner_size;      // logical pixels
    Size minimum_size;    // logical pixels, inner
};

// Builds a window and its web view in one step. Main thread.
class WindowBuilder {
  public:
    virtual ~WindowBuilder() = default;
    // The window is kept by the shell (found by its label); a failure text when it cannot be built.
    virtual std::expected<void, std::string> build_window(const WindowDescription& description,
                                                          NavigationRule navigation_rule) = 0;
};

// Un-minimises, shows and focuses the window, in this order. Window operations may fail (the window may be
// going away); each is tried whatever became of the one before.
inline void bring_forward(Window& window) {
    (void)window.unminimize();
    (void)window.show();
    (void)window.focus();
}

}  // namespace kestrune::platform
