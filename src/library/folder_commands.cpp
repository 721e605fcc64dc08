/*
 * Carries out the commands that choose, reset and open the library folder. Choosing is split
 * around the picker: picker_start_folder finds where it opens, choose_download_folder shows it,
 * and its callback hands `done` the finish that checks and stores the answer. Choosing and
 * resetting both end by sweeping leftover temporaries from the folder now in use and replying with
 * the settings view. The store is held by reference across the picker's wait, so it must outlive
 * it.
 */
#include "library/folder_commands.hpp"

#include <functional>
#include <future>
#include <optional>
#include <string>

#include "library/leftovers.hpp"
#include "library/library_folder.hpp"
#include "library/path_text.hpp"

namespace kestrune::library {

constexpr std::string_view kOpenerGone = "The application is closing";

std::optional<std::filesystem::path> picker_start_folder(const SettingsStore& store) {
    // A chosen folder that has gone, or can't be examined, falls through to the default, so the
    // picker isn't pointed at a missing place.
    if (auto chosen = store.chosen_folder()) {
        std::error_code error;
        if (std::filesystem::is_directory(*chosen, error)) {
            return chosen;
        }
    }
    if (auto default_folder = store.default_library_folder()) {
        return *default_folder;
    }
    return std::nullopt;
}

void choose_download_folder(const SettingsStore& store, platform::FolderPicker& picker,
                            std::shared_ptr<platform::Window> parent,
                            std::optional<std::filesystem::path> start_folder, bridge::TaskCompletion done) {
    platform::FolderPickRequest request{
        .title = std::string(kFolderPickerTitle),
        .parent = std::move(parent),
        .start_folder = std::move(start_folder),
    };
    picker.pick_folder(std::move(request), [&store,
                                            done = std::move(done)](platform::FolderPickResult answer) {
        done([&store, answer = std::move(answer)] { return finish_choose_download_folder(store, answer); });
    });
}

bridge::CommandOutcome finish_choose_download_folder(const SettingsStore& store,
                                                     const platform::FolderPickResult& answer) {
    if (std::holds_alternative<platform::FolderPickCancelled>(answer)) {
        return nullptr;
    }
    const auto* picked = std::get_if<platform::FolderPicked>(&answer);
    // An answer that is neither a cancel nor a pick gets the same reply as a pick without a path.
    if (picked == nullptr || picked->folder.empty()) {
        return base::fail(std::string(kFolderNotLocal));
    }
    // Tested before the settings are touched, so a refused folder leaves the earlier choice in
    // force.
    if (!store.can_write_folder(picked->folder)) {
        return base::fail(std::string(kFolderNotWritable));
    }
    auto saved = store.update_settings([&](nlohmann::json& settings) {
        const auto default_folder = store.default_library_folder();
        // Picking the default folder removes the key instead of storing its path, so
        // library_folder_choice keeps treating it as the default and it is still created on
        // demand. When the default can't be found, the picked path is simply stored.
        if (default_folder && same_folder(picked->folder, *default_folder)) {
            settings.erase(std::string(kDownloadDirKey));
        } else {
            settings[std::string(kDownloadDirKey)] = path_text(picked->folder);
        }
    });
    if (!saved) {
        return std::unexpected(saved.error());
    }
    (void)reclaim_library_leftovers(picked->folder);
    return store.settings_view();
}

bridge::CommandOutcome reset_download_folder(const SettingsStore& store) {
    auto saved =
        store.update_settings([](nlohmann::json& settings) { settings.erase(std::string(kDownloadDirKey)); });
    if (!saved) {
        return std::unexpected(saved.error());
    }
    // Looked up after the key is gone, so this is the default folder. It is not created just to be
    // swept.
    if (auto folder = existing_library_folder(store)) {
        (void)reclaim_library_leftovers(*folder);
    }
    return store.settings_view();
}

// Must not run on the main thread: it blocks on the future until the opener, queued for that
// thread, has answered.
bridge::CommandOutcome open_library_folder(const SettingsStore& store, platform::Opener& opener,
                                           platform::Shell& shell) {
    auto folder = resolve_library_folder(store);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // The opener belongs to the main thread; the worker waits for its answer, which comes at once (a main
    // loop that has ended drops the work, and the promise goes with it).
    auto answer = std::make_shared<std::promise<std::expected<void, std::string>>>();
    auto opened = answer->get_future();
    // The folder is copied into the closure and the promise is shared, because std::promise itself
    // can't be copied.
    auto queued = shell.run_on_main(
        [&opener, answer, folder = *folder] { answer->set_value(opener.open_folder(folder)); });
    if (!queued) {
        return base::fail(std::string(kOpenerGone));
    }
    try {
        if (auto result = opened.get(); !result) {
            return base::fail(result.error());
        }
    } catch (const std::future_error&) {
        return base::fail(std::string(kOpenerGone));
    }
    return path_text(*folder);
}

}  // namespace kestrune::library
