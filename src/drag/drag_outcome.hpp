#pragma once
// How a finished drag ended, as the page is told ("cancelled", "dropped", "inside"), and what that means for
// the staged file.

#include <optional>
#include <string_view>

#include "drag/drag_files.hpp"
#include "platform/platform.hpp"

namespace kestrune::drag {

enum class DragOutcome { cancelled, dropped, inside };

std::string_view outcome_word(DragOutcome outcome);

// The main window's outer rectangle (frame included), in the cursor's screen space.
struct WindowRect {
    platform::Point position;
    platform::Size size;
};

// Half-open: px <= x < px + width and py <= y < py + height. The sums are formed in 64 bits, so they equal
// the 32-bit sums for every rectangle that fits on a screen and never overflow for one that does not.
bool is_inside(const WindowRect& window, platform::Point cursor);

// "cancelled" without a completed drop; otherwise "inside" when the cursor is inside the window's
// rectangle, and "dropped" when it is not or the rectangle could not be read.
DragOutcome outcome_of(const platform::DragFinished& drag, const std::optional<WindowRect>& window);

// Settles the registry against whatever entry the id has now (it may be newer than the one dragged):
// "dropped" marks it dropped out and keeps the file; "cancelled" and "inside" remove an entry whose file
// prepare_drag wrote and that never left the window, deleting the file. Every other entry stays.
void tidy_after_drag(DragFiles& files, std::string_view id, DragOutcome outcome);

}  // namespace kestrune::drag
