#pragma once
// The start-up order, written once for every backend:
//   single instance → deep-link facility → opener → folder picker → shared state → command table
//   → setup step → event loop.
// A later start hands its command line to the running instance and ends with its answer (0); a start that
// cannot connect to the GUI system or build its window ends with "error while running KESTRUNE: <why>".

#include <ostream>

#include "app/identity.hpp"
#include "platform/backend.hpp"

namespace kestrune::app {

// Runs the application on `backend` and returns the process's exit status; errors are written to `errors`.
int run_application(platform::Backend& backend, const Identity& identity, std::ostream& errors);

}  // namespace kestrune::app
