#pragma once
// The navigation rule as WebView2 meets it: the engine says at the start of each navigation whether the top
// level or a frame navigates, so each start meets its own side of the rule at once. The application's own
// load (the failure page) passes once.

#include <optional>
#include <string>

#include "platform/window_builder.hpp"

namespace kestrune::win32 {

class NavigationGate {
  public:
    explicit NavigationGate(platform::NavigationRule rule) : rule_(std::move(rule)) {}

    // The application is about to load one of its own pages at the top level.
    void expect_own_load(std::string address) { own_load_ = std::move(address); }

    // Whether a navigation may start; false cancels it. A target that cannot be read is refused.
    bool top_level_may_start(const std::optional<std::string>& target);
    bool frame_may_start(const std::optional<std::string>& target);

  private:
    platform::NavigationRule rule_;
    std::optional<std::string> own_load_;
};

}  // namespace kestrune::win32
