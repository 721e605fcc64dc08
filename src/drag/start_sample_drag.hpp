#pragma once
// start_sample_drag: runs a native file drag of a staged sample out of the main window, then tidies the
// staged file and replies "cancelled", "dropped" or "inside".

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_table.hpp"
#include "drag/drag_files.hpp"
#include "platform/platform.hpp"

namespace kestrune::drag {

inline constexpr std::string_view kNotReadyToDrag = "This sample isn't ready to drag yet";
inline constexpr std::string_view kDragDidNotFinish = "The drag didn't finish";
inline constexpr std::string_view kNoWindowToDragFrom = "There is no window to drag from";

// The start, on the main thread right after the page check, with the id already lowered and `file`, what
// the registry gave for it (DragFiles::find_existing, looked up off the window's thread just before, since it
// asks the file system whether the file is still there): starts the drag of that file from `window`, then
// returns without waiting for the drag's end. When the drag source answers, `done` is handed
// finish_sample_drag with that answer; when no drag can start (the sample isn't ready, there is no window),
// it is handed that failure at once.
void start_sample_drag(DragFiles& files, platform::DragSource& source,
                       std::shared_ptr<platform::Window> window, std::string lowered_id,
                       std::optional<std::filesystem::path> file, bridge::TaskCompletion done);

// The finish, off the main thread, with the drag source's answer. The outcome comes from the drag source (a
// completed drop, and whether our own window received it), never from pointer geometry; it tidies the
// registry against the entry the id has now and is the reply. The drag source's failure text is the reply
// and leaves the registry untouched.
bridge::CommandOutcome finish_sample_drag(DragFiles& files, std::string_view lowered_id,
                                          const platform::DragResult& result);

}  // namespace kestrune::drag
