#pragma once
// The backends' main thread never touches the file system (base/file_system_rule.hpp): should the core ever
// reach a file operation from there, the log says which, once per operation, so the fault shows in the first
// debug log that meets it.

#include "platform/log.hpp"

namespace kestrune::shell_core {

// Marks the calling thread, the one that runs the event loop, with a report to `log`, which must outlive the
// thread's use of it.
void forbid_file_system_on_main_thread(platform::Log& log);

}  // namespace kestrune::shell_core
