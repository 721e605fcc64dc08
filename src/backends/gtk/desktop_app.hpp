#pragma once
// The GTK backend's entry: builds the platform services and the application, runs the GTK main loop until
// the main window closes, and shuts down in order.

#include <expected>
#include <string>

namespace kestrune::gtk {

// The process's exit status once the application has ended (0 when the main window was closed), or the
// reason start-up failed.
std::expected<int, std::string> run_desktop_app(int argc, char** argv);

}  // namespace kestrune::gtk
