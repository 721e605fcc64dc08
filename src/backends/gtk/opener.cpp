#include "backends/gtk/opener.hpp"
#include "backends/gtk/error_text.hpp"

#include <string>

#include <gio/gio.h>

namespace kestrune::gtk {

namespace {

std::unexpected<std::string> failure(GError*& error) {
    return std::unexpected(take_error_text(error, "The system could not open it"));
}

std::expected<void, std::string> launch(const char* uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        return failure(error);
    }
    return {};
}

}  // namespace

std::expected<void, std::string> GioOpener::open_link(std::string_view url) {
    return launch(std::string(url).c_str());
}

std::expected<void, std::string> GioOpener::open_folder(const std::filesystem::path& folder) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
    if (uri == nullptr) {
        return failure(error);
    }
    auto opened = launch(uri);
    g_free(uri);
    return opened;
}

}  // namespace kestrune::gtk
