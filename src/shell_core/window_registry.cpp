/*
 * Holds shared ownership of the listed windows in the order they were added and searches them from
 * the front, so of two windows with one label the earlier is found.
 */
#include "shell_core/window_registry.hpp"

#include <algorithm>
#include <utility>

namespace kestrune::shell_core {

void WindowRegistry::add(std::shared_ptr<platform::Window> window) {
    windows_.push_back(std::move(window));
}

void WindowRegistry::remove(const platform::Window* window) {
    // Compares addresses without dereferencing the argument, and drops every entry for that
    // window.
    std::erase_if(windows_, [&](const auto& listed) { return listed.get() == window; });
}

std::shared_ptr<platform::Window> WindowRegistry::find(std::string_view label) const {
    return find_if([&](const platform::Window& window) { return window.label() == label; });
}

std::shared_ptr<platform::Window> WindowRegistry::find_if(
    const std::function<bool(const platform::Window&)>& matches) const {
    // Every entry visited is dereferenced, so a null window must not be added.
    const auto found = std::ranges::find_if(windows_, [&](const auto& window) { return matches(*window); });
    return found == windows_.end() ? nullptr : *found;
}

}  // namespace kestrune::shell_core
