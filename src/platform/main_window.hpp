#pragma once
// The application's one window, as every part that looks it up or brings it forward names it.

#include <string_view>

#include "platform/platform.hpp"

namespace kestrune::platform {

inline constexpr std::string_view kMainWindowLabel = "main";

// Un-minimises, shows and focuses the window, in this order. Window operations may fail (the window may be
// going away); each is tried whatever became of the one before.
inline void bring_forward(Window& window) {
    (void)window.unminimize();
    (void)window.show();
    (void)window.focus();
}

}  // namespace kestrune::platform
