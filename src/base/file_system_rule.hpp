#pragma once
// The window's thread never touches the file system: a folder on a stopped network share or a hung USB
// drive would freeze the window (and the signal that should end the process is handled there too). A
// backend's main thread, and the fakes' one, mark themselves; every file operation of the core checks the
// mark first and reports where it was reached from. The report does not stop the operation: a shipped
// program logs it, the tests fail on it.

#include <functional>
#include <string_view>

namespace kestrune::base {

using FileSystemViolation = std::function<void(std::string_view operation)>;

// Marks the calling thread as one that must not touch the file system; `report` hears of every operation
// reached from it from now on. An empty `report` lifts the mark.
void forbid_file_system_on_this_thread(FileSystemViolation report);

// Whether the calling thread carries the mark.
bool file_system_forbidden_on_this_thread();

// Called at the top of every operation that touches the file system, with its name.
void check_file_system_use(std::string_view operation);

}  // namespace kestrune::base
