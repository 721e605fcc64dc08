#include "drag/start_sample_drag.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "drag/drag_image.hpp"
#include "drag/drag_outcome.hpp"
#include "drag/one_shot_channel.hpp"

namespace kestrune::drag {

namespace {

using DragChannel = OneShotChannel<platform::DragResult>;

// The drag work for the main thread. It hands its sending end to the drag source's callback and keeps no
// copy, so the channel closes exactly when that callback is called or dropped (or the work is dropped unrun).
std::function<void()> drag_work(platform::DragSource& source, std::shared_ptr<platform::Window> window,
                                std::filesystem::path file, DragChannel::Sender sender) {
    return
        [&source, window = std::move(window), file = std::move(file), sender = std::move(sender)]() mutable {
            auto notify = std::move(sender);
            source.start_file_drag(*window, file, drag_image_png(),
                                   [notify](platform::DragResult result) { notify.send(std::move(result)); });
        };
}

// Waits for the drag's result on the blocking pool, so that no task worker is held while the user drags.
// nullopt inside: the drag work ended without sending a result.
std::expected<std::optional<platform::DragResult>, std::string> wait_for_result(
    platform::Shell& shell, DragChannel::Receiver receiver) {
    auto waited = std::make_shared<std::promise<std::optional<platform::DragResult>>>();
    auto answer = waited->get_future();
    // The promise lives only in the blocking work: if the runtime drops that work, the future breaks.
    try {
        shell.spawn_blocking([waited = std::move(waited), receiver = std::move(receiver)] {
            waited->set_value(receiver.wait());
        });
    } catch (const std::exception& error) {  // the runtime could not start the work
        return std::unexpected(std::string(error.what()));
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string(kWaitDropped));
    }
}

}  // namespace

bridge::CommandOutcome start_sample_drag(DragFiles& files, platform::Shell& shell,
                                         platform::DragSource& source,
                                         std::shared_ptr<platform::Window> window,
                                         std::string_view lowered_id) {
    auto file = files.find_existing(lowered_id);
    if (!file) {
        return bridge::fail(std::string(kNotReadyToDrag));
    }
    if (!window) {
        return bridge::fail(std::string(kNoWindowToDragFrom));
    }

    auto [sender, receiver] = DragChannel::make();
    auto queued = shell.run_on_main(drag_work(source, window, std::move(*file), std::move(sender)));
    if (!queued) {
        return bridge::fail(std::move(queued.error()));
    }

    auto result = wait_for_result(shell, std::move(receiver));
    if (!result) {
        return bridge::fail(std::move(result.error()));
    }
    if (!result->has_value()) {
        return bridge::fail(std::string(kDragDidNotFinish));
    }
    if (auto* failure = std::get_if<std::string>(&**result)) {
        return bridge::fail(std::move(*failure));
    }
    const auto& finished = std::get<platform::DragFinished>(**result);

    const DragOutcome outcome = outcome_of(finished);
    tidy_after_drag(files, lowered_id, outcome);
    return nlohmann::json(std::string(outcome_word(outcome)));
}

}  // namespace kestrune::drag
