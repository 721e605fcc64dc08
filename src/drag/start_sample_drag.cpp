#include "drag/start_sample_drag.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "drag/drag_image.hpp"
#include "drag/drag_outcome.hpp"

namespace kestrune::drag {

namespace {

// Starts the drag on the main thread and waits here until the drag source answers, or drops its callback
// (or the work is dropped unrun).
std::expected<platform::DragResult, std::string> drag_on_main_thread(platform::Shell& shell,
                                                                     platform::DragSource& source,
                                                                     std::shared_ptr<platform::Window> window,
                                                                     std::filesystem::path file) {
    auto result = shell.wait_for_main<platform::DragResult>(
        [&source, window = std::move(window),
         file = std::move(file)](std::function<void(platform::DragResult)> done) mutable {
            source.start_file_drag(*window, file, drag_image_png(), std::move(done));
        });
    if (!result) {
        return std::unexpected(platform::wait_error_text(result.error(), kDragDidNotFinish));
    }
    return std::move(*result);
}

}  // namespace

bridge::CommandOutcome start_sample_drag(DragFiles& files, platform::Shell& shell,
                                         platform::DragSource& source,
                                         std::shared_ptr<platform::Window> window,
                                         std::string_view lowered_id) {
    auto file = files.find_existing(lowered_id);
    if (!file) {
        return base::fail(std::string(kNotReadyToDrag));
    }
    if (!window) {
        return base::fail(std::string(kNoWindowToDragFrom));
    }

    auto result = drag_on_main_thread(shell, source, window, std::move(*file));
    if (!result) {
        return base::fail(std::move(result.error()));
    }
    if (auto* failure = std::get_if<std::string>(&*result)) {
        return base::fail(std::move(*failure));
    }
    const auto& finished = std::get<platform::DragFinished>(*result);

    const DragOutcome outcome = outcome_of(finished);
    tidy_after_drag(files, lowered_id, outcome);
    return nlohmann::json(std::string(outcome_word(outcome)));
}

}  // namespace kestrune::drag
