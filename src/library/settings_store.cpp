/*
 * Keeps the settings in one JSON file and loads it again for each lookup. Reads go from
 * settings_file through load_settings to chosen_folder_in or duplicate_mode_in; a file that is
 * missing or holds no object counts as an empty one, so the lookups fall back to their defaults.
 * update_settings runs load, change and save under the mutex, which load_settings and
 * save_settings do not take themselves.
 */
#include "library/settings_store.hpp"

#include <fstream>
#include <iterator>

#include "base/file_system_rule.hpp"

#include "library/path_text.hpp"
#include "library/replace_file.hpp"
#include "library/settings_text.hpp"
#include "library/write_probe.hpp"

namespace kestrune::library {

namespace {

constexpr std::string_view kSaveFailure = "Couldn't save settings: ";

std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

// Only a reference to folders is kept, so the object passed in must outlive the store.
SettingsStore::SettingsStore(const platform::KnownFolders& folders, std::string application_id,
                             std::string version)
    : folders_(folders), application_id_(std::move(application_id)), version_(std::move(version)) {}

std::optional<std::filesystem::path> SettingsStore::settings_file() const {
    auto roaming = folders_.roaming_app_data();
    if (!roaming) {
        return std::nullopt;
    }
    return *roaming / path_from_text(application_id_) / kSettingsFileName;
}

nlohmann::json SettingsStore::load_settings() const {
    base::check_file_system_use("read the settings");
    auto empty = nlohmann::json::object();
    const auto file = settings_file();
    if (!file) {
        return empty;
    }
    std::error_code error;
    // With the error_code overload a missing or inaccessible path gives false instead of throwing.
    if (!std::filesystem::is_regular_file(*file, error)) {
        return empty;
    }
    const auto bytes = read_whole_file(*file);
    if (!bytes) {
        return empty;
    }
    return parse_settings_text(*bytes).value_or(empty);
}

base::Result<void> SettingsStore::save_settings(const nlohmann::json& settings) const {
    base::check_file_system_use("write the settings");
    const auto file = settings_file();
    if (!file) {
        return base::fail("Settings folder not found");
    }
    std::error_code error;
    std::filesystem::create_directories(file->parent_path(), error);
    // create_directories also returns false when the folder already exists, so only error tells a
    // failure.
    if (error) {
        return base::fail(std::string(kSaveFailure) + error.message());
    }
    // The text is complete before the file is touched: an object that cannot be written, such as
    // one holding invalid UTF-8, leaves the old file as it was.
    auto text = settings_text(settings);
    if (!text) {
        return std::unexpected(text.error());
    }
    if (auto replaced = replace_file(*file, *text); !replaced) {
        return base::fail(std::string(kSaveFailure) + replaced.error().message());
    }
    return {};
}

base::Result<void> SettingsStore::update_settings(const std::function<void(nlohmann::json&)>& change) const {
    // Two callers that loaded the same object would otherwise each save their own copy, and the
    // later save would drop the earlier change. The mutex is not recursive, so change must not
    // call update_settings on this store.
    std::lock_guard lock(update_mutex_);
    auto settings = load_settings();
    change(settings);
    return save_settings(settings);
}

std::optional<std::filesystem::path> SettingsStore::chosen_folder() const {
    return chosen_folder_in(load_settings());
}

DuplicateMode SettingsStore::duplicate_mode() const {
    return duplicate_mode_in(load_settings());
}

std::optional<std::filesystem::path> SettingsStore::chosen_folder_in(const nlohmann::json& settings) {
    const auto member = settings.find(kDownloadDirKey);
    if (member == settings.end() || !member->is_string()) {
        return std::nullopt;
    }
    const auto& text = member->get_ref<const std::string&>();
    if (text.empty()) {
        return std::nullopt;
    }
    return path_from_text(text);
}

DuplicateMode SettingsStore::duplicate_mode_in(const nlohmann::json& settings) {
    const auto member = settings.find(kDuplicatesKey);
    // set_duplicate_mode also writes this value with to_text, so the stored and the compared
    // spelling come from one place.
    if (member != settings.end() && member->is_string() &&
        member->get_ref<const std::string&>() == to_text(DuplicateMode::reuse_identical)) {
        return DuplicateMode::reuse_identical;
    }
    return DuplicateMode::keep_both;
}

base::Result<std::filesystem::path> SettingsStore::default_library_folder() const {
    auto documents = folders_.documents();
    if (!documents) {
        return base::fail("Documents folder not found");
    }
    return *documents / kDefaultLibraryFolderName;
}

bool SettingsStore::can_write_folder(const std::filesystem::path& folder) const {
    // The qualifier is needed: the bare name would find this member function and recurse without
    // end.
    return library::can_write_folder(folder);
}

}  // namespace kestrune::library
