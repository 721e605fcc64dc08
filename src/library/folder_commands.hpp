#pragma once
// The work of the folder commands choose_download_folder, reset_download_folder and open_library_folder,
// run once the page check has passed.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "bridge/command_table.hpp"
#include "library/settings_store.hpp"
#include "platform/platform.hpp"

namespace kestrune::library {

inline constexpr std::string_view kFolderPickerTitle = "Choose your KESTRUNE download folder";
inline constexpr std::string_view kFolderNotLocal = "That location isn't a folder on this PC";
inline constexpr std::string_view kFolderNotWritable =
    "KESTRUNE can't save files in that folder. Choose another one.";
inline constexpr std::string_view kPickerEndedUnanswered = "The folder picker closed without an answer";

// Off the window's thread, before the start: the folder the picker opens in, the chosen folder when it still
// exists, else the default one (existing or not), else none.
std::optional<std::filesystem::path> picker_start_folder(const SettingsStore& store);

// The start, on the main thread right after the page check: opens the folder picker as a child of `parent`,
// in `start_folder`, and returns without waiting for the user. When the picker answers, `done` is handed
// finish_choose_download_folder with that answer.
void choose_download_folder(const SettingsStore& store, platform::FolderPicker& picker,
                            std::shared_ptr<platform::Window> parent,
                            std::optional<std::filesystem::path> start_folder, bridge::TaskCompletion done);

// The finish, off the main thread, with the picker's answer: null when the user cancelled; otherwise stores
// the picked folder (or forgets the choice when the default folder was picked) and replies settings_view.
// After any failure the stored choice is unchanged.
bridge::CommandOutcome finish_choose_download_folder(const SettingsStore& store,
                                                     const platform::FolderPickResult& answer);

// Forgets the chosen folder (the file is written even when there was none) and replies settings_view.
bridge::CommandOutcome reset_download_folder(const SettingsStore& store);

// Library worker: finds the library folder (creating the default one), then opens it with the system's
// default handler on the main thread (through `shell`) and replies its path text. The opener's failure text
// is the reply, unchanged.
bridge::CommandOutcome open_library_folder(const SettingsStore& store, platform::Opener& opener,
                                           platform::Shell& shell);

}  // namespace kestrune::library
