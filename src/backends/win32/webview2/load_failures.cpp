/*
 * Sorts a failed load into the few cases the failure page tells apart. The HTTP status decides
 * first, and the engine's error status counts only when no answer arrived.
 */
#include "backends/win32/webview2/load_failures.hpp"

namespace kestrune::win32 {

std::optional<app::LoadFailure> load_failure_of(COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
    // Must come before the switch: a connection reset after a 200 answer gives nullopt, while the
    // same reset with status 0 gives service_unreachable.
    if (http_status != 0) {
        return std::nullopt;  // the service answered (an error page of its own, or a load the page stopped)
    }
    switch (status) {
        case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED:
            return std::nullopt;
        case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
            return app::LoadFailure::no_network;
        case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
        // Grouped with the connection errors: something replied, but not with usable HTTP, so the
        // status is still 0.
        case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
            return app::LoadFailure::service_unreachable;
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
            return app::LoadFailure::certificate_refused;
        // Also takes in values a newer runtime may add, so an unknown error still gets a failure
        // page.
        default:
            return app::LoadFailure::other;
    }
}

}  // namespace kestrune::win32
