/*
 * Decides which folder samples go into and makes sure it is usable. library_folder_choice only
 * asks the settings store, and resolve_library_folder then acts on the disk according to
 * `is_default`: a default folder is created, a chosen one must already exist.
 * existing_library_folder makes the same choice but never creates anything.
 */
#include "library/library_folder.hpp"

#include <string>

#include "base/file_system_rule.hpp"

namespace kestrune::library {

namespace {

// Turns "a//b/./c/" into "a/b/c/" and then "a/b/c". A bare root such as "/" has no file name
// either, but it has no relative path, so it is left alone.
std::filesystem::path normalised_folder(const std::filesystem::path& path) {
    auto normal = path.lexically_normal();
    // "a/b/" ends in an empty component; the folder it names is "a/b".
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

}  // namespace

base::Result<LibraryFolderChoice> library_folder_choice(const SettingsStore& store) {
    if (auto chosen = store.chosen_folder()) {
        return LibraryFolderChoice{std::move(*chosen), false};
    }
    auto folder = store.default_library_folder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    return LibraryFolderChoice{std::move(*folder), true};
}

base::Result<std::filesystem::path> resolve_library_folder(const LibraryFolderChoice& choice) {
    base::check_file_system_use("library folder");
    std::error_code error;
    if (!choice.is_default) {
        if (std::filesystem::is_directory(choice.folder, error)) {
            return choice.folder;
        }
        return base::fail(std::string(kFolderUnavailable));
    }
    std::filesystem::create_directories(choice.folder, error);
    // is_directory may set `error` itself, hence the second check: a real system error is kept,
    // and not_a_directory is used only when the path was examined and is something else.
    if (!error && !std::filesystem::is_directory(choice.folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) {
        return base::fail("Couldn't create folder: " + error.message());
    }
    return choice.folder;
}

base::Result<std::filesystem::path> resolve_library_folder(const SettingsStore& store) {
    auto choice = library_folder_choice(store);
    if (!choice) {
        return std::unexpected(choice.error());
    }
    return resolve_library_folder(*choice);
}

std::optional<std::filesystem::path> existing_library_folder(const SettingsStore& store) {
    auto choice = library_folder_choice(store);
    std::error_code error;
    if (!choice || !std::filesystem::is_directory(choice->folder, error)) {
        return std::nullopt;
    }
    return choice->folder;
}

// A link and the folder it leads to count as different, as do a relative and an absolute spelling.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return normalised_folder(a).compare(normalised_folder(b)) == 0;
}

}  // namespace kestrune::library
