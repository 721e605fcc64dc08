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

// The folder's handler is the one for folders, looked up by type: asking GIO for the default handler of the
// folder's own URI would read the folder's type from the disk, on the main thread, where a folder that hangs
// (a stopped network share) would freeze the window.
std::expected<void, std::string> GioOpener::open_folder(const std::filesystem::path& folder) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
    if (uri == nullptr) {
        return failure(error);
    }
    GAppInfo* handler = g_app_info_get_default_for_type("inode/directory", FALSE);
    if (handler == nullptr) {
        g_free(uri);
        return std::unexpected(std::string("Operation not supported"));
    }
    GList* uris = g_list_append(nullptr, uri);
    const bool launched = g_app_info_launch_uris(handler, uris, nullptr, &error) != FALSE;
    g_list_free(uris);
    g_free(uri);
    g_object_unref(handler);
    if (!launched) {
        return failure(error);
    }
    return {};
}

}  // namespace kestrune::gtk
