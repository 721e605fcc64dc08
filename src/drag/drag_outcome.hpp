#pragma once
// How a finished drag ended, as the page is told ("cancelled", "dropped", "inside"), and what that means for
// the staged file.

#include <string_view>

#include "drag/drag_files.hpp"
#include "platform/platform.hpp"

namespace kestrune::drag {

enum class DragOutcome { cancelled, dropped, inside };

std::string_view outcome_word(DragOutcome outcome);

// "cancelled" without a completed drop; otherwise "inside" exactly when our own window received the drop,
// and "dropped" for a drop that another program (or the desktop) received.
DragOutcome outcome_of(const platform::DragFinished& drag);

// Settles the registry against whatever entry the id has now (it may be newer than the one dragged):
// "dropped" marks it dropped out and keeps the file; "cancelled" and "inside" remove an entry whose file
// prepare_drag wrote and that never left the window, deleting the file. Every other entry stays.
void tidy_after_drag(DragFiles& files, std::string_view id, DragOutcome outcome);

}  // namespace kestrune::drag
