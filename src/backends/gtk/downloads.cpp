#include "backends/gtk/downloads.hpp"

#include <string>

namespace kestrune::gtk {

namespace {

// The address without its query and fragment, as the log writes addresses.
std::string loggable(const char* address) {
    std::string text = address != nullptr ? address : "";
    if (const auto cut = text.find_first_of("?#"); cut != std::string::npos) {
        text.resize(cut);
    }
    return text;
}

gboolean on_decide_destination(WebKitDownload* download, gchar*, gpointer) {
    webkit_download_cancel(download);  // in case it got this far: no destination, no file
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto& log = *static_cast<platform::Log*>(data);
    WebKitURIRequest* request = webkit_download_get_request(download);
    log.debug("a download of " +
              loggable(request != nullptr ? webkit_uri_request_get_uri(request) : nullptr) + " was refused");
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    webkit_download_cancel(download);
}

}  // namespace

void refuse_downloads(WebKitWebContext* context, platform::Log& log) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &log);
}

}  // namespace kestrune::gtk
