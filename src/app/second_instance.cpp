/*
 * Passes a later start's link to the listeners first, then brings the main window forward whether
 * or not there was a link.
 */
#include "app/second_instance.hpp"

#include "app/main_window.hpp"

namespace kestrune::app {

void handle_second_instance(std::span<const std::string> arguments, DeepLinkFacility& deep_links,
                            platform::Shell& shell) {
    (void)deep_links.offer_arguments(arguments);
    bring_main_window_forward(shell);
}

void bring_main_window_forward(platform::Shell& shell) {
    auto window = shell.find_window(kMainWindowLabel);
    // With no main window there is nothing to raise, and the call ends quietly.
    if (!window) {
        return;
    }
    platform::bring_forward(*window);
}

}  // namespace kestrune::app
