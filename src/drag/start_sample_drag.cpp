/*
 * Starts a native drag of one staged file and turns its end into a command reply. Nothing waits
 * here: the drag source's callback hands `done` a closure, and running that closure tidies the
 * registry and builds the reply. `files` is captured by reference, so it must outlive the drag.
 */
#include "drag/start_sample_drag.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "drag/drag_image.hpp"
#include "drag/drag_outcome.hpp"

namespace kestrune::drag {

namespace {

// The text is copied into the closure because a string_view may not outlive the call, while the
// finish can run later.
bridge::TaskFinish failure(std::string_view message) {
    return [message = std::string(message)]() -> bridge::CommandOutcome { return base::fail(message); };
}

}  // namespace

void start_sample_drag(DragFiles& files, platform::DragSource& source,
                       std::shared_ptr<platform::Window> window, std::string lowered_id,
                       std::optional<std::filesystem::path> file, bridge::TaskCompletion done) {
    if (!file) {
        done(failure(kNotReadyToDrag));
        return;
    }
    if (!window) {
        done(failure(kNoWindowToDragFrom));
        return;
    }
    source.start_file_drag(
        *window, *file, drag_image_png(),
        [&files, id = std::move(lowered_id), done = std::move(done)](platform::DragResult result) {
            done([&files, id, result = std::move(result)] { return finish_sample_drag(files, id, result); });
        });
}

bridge::CommandOutcome finish_sample_drag(DragFiles& files, std::string_view lowered_id,
                                          const platform::DragResult& result) {
    if (const auto* failure_text = std::get_if<std::string>(&result)) {
        return base::fail(*failure_text);
    }
    const DragOutcome outcome = outcome_of(std::get<platform::DragFinished>(result));
    // Tidying comes before the reply is built, so the registry is settled when the outcome word is
    // returned.
    tidy_after_drag(files, lowered_id, outcome);
    return nlohmann::json(std::string(outcome_word(outcome)));
}

}  // namespace kestrune::drag
