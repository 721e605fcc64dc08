/*
 * Answers the page's permission requests, permission state queries and authentication requests
 * with a refusal, through three signal handlers connected by `refuse_page_requests`. Each handler
 * settles its request before it returns, so no request is kept for later. Returning TRUE tells
 * WebKitGTK that the signal was handled, which keeps its default handling from running.
 */
#include "backends/gtk/page_requests.hpp"

#include <string>

namespace kestrune::gtk {

namespace {

// The text serves the log alone; the refusal does not depend on it.
std::string kind_of(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        const bool audio = webkit_user_media_permission_is_for_audio_device(media);
        const bool video = webkit_user_media_permission_is_for_video_device(media);
        // Both devices are tested first, or a request for both would be logged as "camera". A
        // request for neither device falls through to the capture text.
        return audio && video ? "camera and microphone"
               : video        ? "camera"
               : audio        ? "microphone"
                              : "screen or media capture";
    }
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
        return "location";
    }
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        return "notifications";
    }
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        return "clipboard";
    }
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        return "device list";
    }
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
        return "pointer lock";
    }
    if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
        return "protected media";
    }
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
        return "website data";
    }
    // A request of another type is logged under its GObject type name, so it can still be told
    // apart.
    return G_OBJECT_TYPE_NAME(request);
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    auto& log = *static_cast<platform::Log*>(data);
    log.debug("the page asked for a permission (" + kind_of(request) + "); denied");
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean on_permission_query(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
    webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
    return TRUE;
}

gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
    auto& log = *static_cast<platform::Log*>(data);
    // A request for the PIN of a client certificate is logged as a certificate request too, not as
    // one for credentials.
    const bool certificate = webkit_authentication_request_get_scheme(request) ==
                                 WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED ||
                             webkit_authentication_request_get_scheme(request) ==
                                 WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED;
    log.debug(std::string("a server asked for ") + (certificate ? "a client certificate" : "credentials") +
              "; none given");
    webkit_authentication_request_cancel(request);
    return TRUE;
}

}  // namespace

// The handlers hold the log as a plain pointer, so it must outlive the web view or at least these
// connections. The state query handler logs nothing and gets no data.
void refuse_page_requests(WebKitWebView* web_view, platform::Log& log) {
    g_signal_connect(web_view, "permission-request", G_CALLBACK(on_permission_request), &log);
    g_signal_connect(web_view, "query-permission-state", G_CALLBACK(on_permission_query), nullptr);
    g_signal_connect(web_view, "authenticate", G_CALLBACK(on_authenticate), &log);
}

}  // namespace kestrune::gtk
