#pragma once
// prepare_drag and has_drag_file: staging a sample as a real file in "Dragged Samples" under the library
// folder, and asking whether a sample is ready to drag. Both start on the main thread after the bridge's
// frame (page check, raw input rules, sample id rule) has passed the call; the staging's file work runs on
// the library worker.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/call.hpp"
#include "bridge/command_table.hpp"
#include "drag/drag_files.hpp"
#include "library/library_folder.hpp"
#include "library/settings_store.hpp"

namespace kestrune::drag {

inline constexpr std::string_view kStagingFolderName = library::kStagingFolderName;

// Names the file from "x-file-name", finds (or creates) the library folder, creates "Dragged Samples" in it,
// stores the body there reusing an identical file of the same name (whatever the user's duplicate setting),
// registers the file under the id and replies its path text. A failure leaves the registry unchanged.
bridge::CommandOutcome prepare_drag(DragFiles& files, const library::SettingsStore& settings,
                                    std::string_view lowered_sample_id, const base::RawInput& input);

// prepare_drag in two steps. Now, on the main thread: the name. The file work it gives, on the library
// worker, reads the library folder setting, creates the folders, stores the file and registers it; it reads
// `input`, `files` and `settings`, which must outlive it.
base::Result<bridge::FileWork> begin_prepare_drag(DragFiles& files, const library::SettingsStore& settings,
                                                  std::string_view lowered_sample_id,
                                                  const base::RawInput& input);

// "Dragged Samples" inside `library_folder` (which exists by now), created when missing. It must be a real
// folder: a link, anything else in its place, or a failure to create it is "DOWNLOAD_FOLDER_UNAVAILABLE".
base::Result<std::filesystem::path> staging_folder(const std::filesystem::path& library_folder);

// Library worker. The staging folder under the library folder in use, created (with the default library
// folder when that is the one in use) where missing; nullopt when it cannot be had. Where a large body for
// staging is received.
std::optional<std::filesystem::path> staging_folder_in_use(const library::SettingsStore& settings);

// True when the id has an entry and something still exists at its path. Changes nothing.
bridge::CommandOutcome has_drag_file(const DragFiles& files, std::string_view lowered_id);

}  // namespace kestrune::drag
