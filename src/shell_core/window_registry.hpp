#pragma once
// The windows a shell finds by label: each listed from its creation until it goes. Main thread only.

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/window.hpp"

namespace kestrune::shell_core {

class WindowRegistry {
  public:
    void add(std::shared_ptr<platform::Window> window);
    // Takes the window off the list; a window that is not listed changes nothing.
    void remove(const platform::Window* window);
    // The first window listed under `label`; null when none is.
    std::shared_ptr<platform::Window> find(std::string_view label) const;
    // The first window listed that `matches`; null when none does.
    std::shared_ptr<platform::Window> find_if(
        const std::function<bool(const platform::Window&)>& matches) const;

  private:
    std::vector<std::shared_ptr<platform::Window>> windows_;
};

}  // namespace kestrune::shell_core
