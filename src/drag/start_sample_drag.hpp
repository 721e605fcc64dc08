#pragma once
// start_sample_drag: runs a native file drag of a staged sample out of the main window, waits for its end,
// tidies the staged file and replies "cancelled", "dropped" or "inside".

#include <memory>
#include <string_view>

#include "bridge/command_table.hpp"
#include "drag/drag_files.hpp"
#include "platform/platform.hpp"

namespace kestrune::drag {

inline constexpr std::string_view kNotReadyToDrag = "This sample isn't ready to drag yet";
inline constexpr std::string_view kDragDidNotFinish = "The drag didn't finish";
inline constexpr std::string_view kNoWindowToDragFrom = "There is no window to drag from";

// Runs on a task thread of the runtime, after the page check, with the id already lowered. The drag runs
// on the main thread and the task waits for its result through Shell::wait_for_main. The outcome comes from
// the drag source (a completed drop, and whether our own window received it), never from pointer geometry.
// The registry's lock is taken only for the lookup before and the tidy-up after the drag. Failures (not
// ready, the shell's refusal, a drag that never reported, the drag source's failure text) leave the registry
// untouched.
bridge::CommandOutcome start_sample_drag(DragFiles& files, platform::Shell& shell,
                                         platform::DragSource& source,
                                         std::shared_ptr<platform::Window> window,
                                         std::string_view lowered_id);

}  // namespace kestrune::drag
