#pragma once
// The user's settings: one small JSON object in "settings.json" under the roaming application-data folder.
// Nothing is cached; every question reads the file anew, so the file is the only state.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/command_error.hpp"
#include "library/duplicate_mode.hpp"
#include "platform/platform.hpp"

namespace kestrune::library {

inline constexpr std::string_view kSettingsFileName = "settings.json";
inline constexpr std::string_view kDownloadDirKey = "download_dir";
inline constexpr std::string_view kDuplicatesKey = "duplicates";
inline constexpr std::string_view kDefaultLibraryFolderName = "KESTRUNE";

class SettingsStore {
  public:
    SettingsStore(const platform::KnownFolders& folders, std::string application_id, std::string version);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // <roaming application data>/<application id>/settings.json; nullopt when there is no such folder.
    std::optional<std::filesystem::path> settings_file() const;

    // The stored object; an empty object when the file is missing, unreadable, not JSON or not an object.
    nlohmann::json load_settings() const;
    // Writes the whole object, replacing the file in one step (the old file stays whole on failure).
    base::Result<void> save_settings(const nlohmann::json& settings) const;
    // Read, change, write as one step: changes made through here never overwrite each other.
    base::Result<void> update_settings(const std::function<void(nlohmann::json&)>& change) const;

    // "download_dir" when it is a non-empty string.
    std::optional<std::filesystem::path> chosen_folder() const;
    // reuse_identical only for the exact text "reuse_identical"; keep_both for anything else.
    DuplicateMode duplicate_mode() const;
    // Documents/KESTRUNE, not created here; "Documents folder not found" when there is no Documents folder.
    base::Result<std::filesystem::path> default_library_folder() const;
    // The write test (see write_probe.hpp).
    bool can_write_folder(const std::filesystem::path& folder) const;

    // The object the settings and folder commands reply with (keys in ascending order): available,
    // defaultFolder, duplicates, folder, isDefault, version, writable. Never fails; when no folder is chosen
    // it creates the default library folder.
    nlohmann::json settings_view() const;

    const std::string& version() const { return version_; }

  private:
    // chosen_folder and duplicate_mode on an object already loaded, so the view reads the file once.
    static std::optional<std::filesystem::path> chosen_folder_in(const nlohmann::json& settings);
    static DuplicateMode duplicate_mode_in(const nlohmann::json& settings);

    const platform::KnownFolders& folders_;
    std::string application_id_;
    std::string version_;
    mutable std::mutex update_mutex_;
};

}  // namespace kestrune::library
