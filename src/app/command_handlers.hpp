#pragma once
// The work of each of the eleven commands, bound to the application context. The dispatcher runs the
// common frame (page check, input rules) before any of it.

#include "app/app_context.hpp"
#include "bridge/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "runtime/work_queue.hpp"

namespace kestrune::app {

// One entry per command of the table: the work of a main-thread command, the main-thread start of a task
// command (choose_download_folder, start_sample_drag) with its finish, the main-thread step of a library
// command (save_sample, prepare_drag) that gives its file work. The context must outlive them.
bridge::CommandHandlers command_handlers(AppContext& context);

// Where the bodies that become files are received: large ones straight onto the disk of the folder they
// will be saved or staged in, every file operation on `library_worker`; a saved sample made to survive a
// power cut and a staged drag file not. The context and the worker must outlive it.
bridge::BodyPlacement body_placement(AppContext& context, runtime::WorkQueue& library_worker);

}  // namespace kestrune::app
