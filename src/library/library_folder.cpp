#include "library/library_folder.hpp"

#include <string>

namespace kestrune::library {

namespace {

std::filesystem::path normalised_folder(const std::filesystem::path& path) {
    auto normal = path.lexically_normal();
    // "a/b/" ends in an empty component; the folder it names is "a/b".
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

}  // namespace

bridge::Result<std::filesystem::path> resolve_library_folder(const SettingsStore& store) {
    std::error_code error;
    if (auto chosen = store.chosen_folder()) {
        if (std::filesystem::is_directory(*chosen, error)) {
            return *chosen;
        }
        return bridge::fail(std::string(kFolderUnavailable));
    }
    auto folder = store.default_library_folder();
    if (!folder) {
        return folder;
    }
    std::filesystem::create_directories(*folder, error);
    if (!error && !std::filesystem::is_directory(*folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) {
        return bridge::fail("Couldn't create folder: " + error.message());
    }
    return folder;
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return normalised_folder(a).compare(normalised_folder(b)) == 0;
}

}  // namespace kestrune::library
