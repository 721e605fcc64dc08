#include "backends/gtk/known_folders.hpp"

#include <glib.h>

namespace kestrune::gtk {

namespace {

// The folder the XDG conventions fall back to when the user-dirs configuration has no documents entry.
constexpr std::string_view kFallbackDocuments = "Documents";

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

std::optional<std::filesystem::path> documents_folder(const char* configured, const char* home) {
    const auto home_folder = absolute_or_none(home);
    auto documents = absolute_or_none(configured);
    // The user-dirs file names the home folder for a folder that the user has switched off.
    if (documents && !(home_folder &&
                       without_trailing_separator(*documents) == without_trailing_separator(*home_folder))) {
        return documents;
    }
    if (!home_folder) {
        return std::nullopt;
    }
    return *home_folder / kFallbackDocuments;
}

std::optional<std::filesystem::path> XdgKnownFolders::documents() const {
    return documents_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS), g_get_home_dir());
}

std::optional<std::filesystem::path> XdgKnownFolders::roaming_app_data() const {
    return absolute_or_none(g_get_user_config_dir());
}

}  // namespace kestrune::gtk
