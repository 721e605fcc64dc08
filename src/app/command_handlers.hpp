#pragma once
// The work of each of the eleven commands, bound to the application context. The dispatcher runs the
// common frame (page check, input rules) before any of it.

#include "app/app_context.hpp"
#include "bridge/command_table.hpp"

namespace kestrune::app {

// One entry per main-thread or task command of the table. The context must outlive the handlers.
bridge::CommandHandlers command_handlers(AppContext& context);
// The main-thread step of save_sample and prepare_drag, giving their file work for the library worker.
bridge::LibraryHandlers library_handlers(AppContext& context);

}  // namespace kestrune::app
