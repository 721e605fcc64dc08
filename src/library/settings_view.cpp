/*
 * Builds the settings reply from the known folders, the settings file and a test on the disk. A
 * chosen folder wins over the default one. A folder that cannot be found shows as null or false in
 * the reply, not as an error.
 */
#include <filesystem>

#include "library/path_text.hpp"
#include "library/settings_store.hpp"

namespace kestrune::library {

namespace {

nlohmann::json text_or_null(const std::optional<std::filesystem::path>& path) {
    return path ? nlohmann::json(path_text(*path)) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json SettingsStore::settings_view() const {
    std::optional<std::filesystem::path> default_folder;
    if (auto found = default_library_folder()) {
        default_folder = std::move(*found);
    }
    // One load for the whole reply, so folder, isDefault and duplicates agree even if the file is
    // replaced meanwhile.
    const nlohmann::json settings = load_settings();
    const auto chosen = chosen_folder_in(settings);
    const bool is_default = !chosen;
    const auto in_use = chosen ? chosen : default_folder;

    bool available = false;
    bool writable = false;
    if (in_use) {
        std::error_code error;
        // Looked up before anything is created. A chosen folder that is missing stays missing and
        // gives available false.
        const bool existed = std::filesystem::is_directory(*in_use, error);
        if (is_default) {
            std::filesystem::create_directories(*in_use, error);  // a failure shows as writable false
        }
        writable = can_write_folder(*in_use);
        available = existed || is_default;
    }

    return nlohmann::json{
        {"available", available},
        {"defaultFolder", text_or_null(default_folder)},
        {"duplicates", to_text(duplicate_mode_in(settings))},
        {"folder", text_or_null(in_use)},
        {"isDefault", is_default},
        {"version", version_},
        {"writable", writable},
    };
}

}  // namespace kestrune::library
