#include "drag/drag_outcome.hpp"

#include <cstdint>

namespace kestrune::drag {

std::string_view outcome_word(DragOutcome outcome) {
    switch (outcome) {
        case DragOutcome::cancelled:
            return "cancelled";
        case DragOutcome::dropped:
            return "dropped";
        case DragOutcome::inside:
            return "inside";
    }
    return "cancelled";
}

bool is_inside(const WindowRect& window, platform::Point cursor) {
    const std::int64_t left = window.position.x;
    const std::int64_t top = window.position.y;
    const std::int64_t right = left + window.size.width;
    const std::int64_t bottom = top + window.size.height;
    return left <= cursor.x && cursor.x < right && top <= cursor.y && cursor.y < bottom;
}

DragOutcome outcome_of(const platform::DragFinished& drag, const std::optional<WindowRect>& window) {
    if (!drag.dropped) {
        return DragOutcome::cancelled;
    }
    if (window && is_inside(*window, drag.cursor)) {
        return DragOutcome::inside;
    }
    return DragOutcome::dropped;
}

void tidy_after_drag(DragFiles& files, std::string_view id, DragOutcome outcome) {
    if (outcome == DragOutcome::dropped) {
        files.mark_dropped_out(id);
    } else {
        files.discard_undelivered(id);
    }
}

}  // namespace kestrune::drag
