#include "backends/gtk/xdg_known_folders.hpp"

#include <glib.h>

namespace kestrune::gtk {

namespace {

// Compared without trailing separators, so "/home/ann/" is the home folder too.
std::filesystem::path without_trailing_separator(const std::filesystem::path& path) {
    auto normal = path.lexically_normal();
    return normal.has_filename() || normal == normal.root_path() ? normal : normal.parent_path();
}

std::optional<std::filesystem::path> absolute_or_none(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    std::filesystem::path path(text);
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

std::optional<std::filesystem::path> XdgKnownFolders::documents() const {
    auto documents = absolute_or_none(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
    if (!documents) {
        return std::nullopt;
    }
    // The user-dirs file names the home folder for a folder that the user has switched off.
    const auto home = absolute_or_none(g_get_home_dir());
    if (home && without_trailing_separator(*documents) == without_trailing_separator(*home)) {
        return std::nullopt;
    }
    return documents;
}

std::optional<std::filesystem::path> XdgKnownFolders::roaming_app_data() const {
    return absolute_or_none(g_get_user_config_dir());
}

}  // namespace kestrune::gtk
