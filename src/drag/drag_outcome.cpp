/*
 * Reduces the platform's drag report to one of three outcomes, which then decides both the word
 * for the page and the single registry call that settles the staged file.
 */
#include "drag/drag_outcome.hpp"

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
    // Reached only with a value outside the enumerators, since each of them returns above.
    return "cancelled";
}

DragOutcome outcome_of(const platform::DragFinished& drag) {
    if (!drag.dropped) {
        return DragOutcome::cancelled;
    }
    return drag.into_own_window ? DragOutcome::inside : DragOutcome::dropped;
}

void tidy_after_drag(DragFiles& files, std::string_view id, DragOutcome outcome) {
    if (outcome == DragOutcome::dropped) {
        files.mark_dropped_out(id);
    } else {
        files.discard_undelivered(id);
    }
}

}  // namespace kestrune::drag
