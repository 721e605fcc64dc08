#pragma once
// SIGTERM (sent when the session ends) and SIGINT end the application the way closing its window does: the
// event loop ends and the process exits with status 0 after its usual tidy-up, instead of dying mid-write.

#include <gio/gio.h>

#include "platform/platform.hpp"

namespace kestrune::gtk {

// Main thread, before the loop runs. The handlers stay for the life of the process, so a second signal during
// the tidy-up is ignored too.
void end_on_quit_signals(GApplication* application, platform::Log& log);

}  // namespace kestrune::gtk
