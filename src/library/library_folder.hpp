#pragma once
// The library folder that files are written into: the chosen folder, or the default one created on demand.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/command_error.hpp"
#include "library/settings_store.hpp"

namespace kestrune::library {

// The folder under the library folder where samples are staged for a drag.
inline constexpr std::string_view kStagingFolderName = "Dragged Samples";

// The page recognises this code: the chosen library folder is gone or refuses files.
inline constexpr std::string_view kFolderUnavailable = "DOWNLOAD_FOLDER_UNAVAILABLE";

// The chosen folder when it is an existing folder ("DOWNLOAD_FOLDER_UNAVAILABLE" when it is not; it is never
// created, and never silently replaced by the default). With no chosen folder: the default library folder,
// created with every missing folder above it ("Documents folder not found", "Couldn't create folder: ...").
base::Result<std::filesystem::path> resolve_library_folder(const SettingsStore& store);

// resolve_library_folder in two steps, for work that reads the settings now and touches the disk later.
struct LibraryFolderChoice {
    std::filesystem::path folder;
    bool is_default = false;  // the default folder is created on demand; a chosen one never is
};
// Reads the settings: the chosen folder, else the default one ("Documents folder not found").
base::Result<LibraryFolderChoice> library_folder_choice(const SettingsStore& store);
// Checks the chosen folder, or creates the default one, as resolve_library_folder does.
base::Result<std::filesystem::path> resolve_library_folder(const LibraryFolderChoice& choice);

// The library folder in use as the settings name it now, found without creating anything; nullopt when
// there is none (no Documents folder) or it does not exist.
std::optional<std::filesystem::path> existing_library_folder(const SettingsStore& store);

// Whether two paths name the same folder, compared component by component after lexical normalisation
// (so "a//b/./c/" and "a/b/c" match); the file system is not consulted.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kestrune::library
