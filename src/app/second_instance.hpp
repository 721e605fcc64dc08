#pragma once
// What the running instance does when the program is started again: the new command line's deep link (if it
// carries one) goes to the deep-link facility, then the main window comes forward. Main thread.

#include <span>
#include <string>

#include "app/deep_links.hpp"
#include "platform/platform.hpp"

namespace kestrune::app {

// `arguments`: the second start's command line, program path first. The working directory it was started
// in plays no part. Without a main window only the deep link is handled.
void handle_second_instance(std::span<const std::string> arguments, DeepLinkFacility& deep_links,
                            platform::Shell& shell);

// Un-minimises, shows and focuses the window "main", in this order; a failure of one does not stop the next.
// Nothing when there is no such window.
void bring_main_window_forward(platform::Shell& shell);

}  // namespace kestrune::app
