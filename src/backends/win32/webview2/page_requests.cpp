/*
 * Turns away what a page asks of the engine by registering WebView2 event handlers that refuse
 * each request as it arrives. refuse_page_requests sets up three independent groups: permissions,
 * downloads and credentials. The permission event exists on the base interface; the others are
 * reached by querying for later interfaces, and a failed query skips just that registration. Each
 * handler runs when the engine raises its event, sets the refusal on the event's arguments, writes
 * a debug line and returns S_OK. The handlers share no state except the log, which they hold by
 * reference, so the log must outlive the web view's use of them.
 */
#include "backends/win32/webview2/page_requests.hpp"

#include <string>

#include "backends/win32/com_ptr.hpp"
#include "backends/win32/webview2/co_text.hpp"
#include "backends/win32/webview2/handler.hpp"

namespace kestrune::win32 {

namespace {

// The address without its query and fragment, as the log writes addresses.
std::string loggable(std::optional<std::string> address) {
    // A missing address becomes empty text, so the caller can put the result into its message
    // unchecked.
    std::string text = address.value_or("");
    // Whichever of the two marks comes first ends the text: "/list?x=1#top" is cut at position 5
    // and leaves "/list". Without a mark the text stays whole.
    if (const auto cut = text.find_first_of("?#"); cut != std::string::npos) {
        text.resize(cut);
    }
    return text;
}

void deny_permissions(ICoreWebView2& web_view, platform::Log& log) {
    // The token would be needed to remove the handler again. It is dropped when this function
    // returns, so the handler stays registered for as long as the web view keeps it.
    EventRegistrationToken token{};
    web_view.add_PermissionRequested(
        make_handler<ICoreWebView2PermissionRequestedEventHandler>(
            [&log](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* arguments) {
                if (arguments == nullptr) {
                    return S_OK;
                }
                // The starting value counts if get_PermissionKind fails, since its result is not
                // checked: the log then says "another kind", and the denial below is set
                // regardless.
                COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
                arguments->get_PermissionKind(&kind);
                arguments->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                // SavesInProfile is on a later interface of the arguments, so it is queried for
                // each time. If left at its default, the denial would be stored in the profile and
                // later requests from the same origin could be settled without raising this event,
                // and so without a log line.
                if (auto once = ComPtr<ICoreWebView2PermissionRequestedEventArgs>::share(arguments)
                                    .query<ICoreWebView2PermissionRequestedEventArgs3>()) {
                    once->put_SavesInProfile(FALSE);
                }
                log.debug(std::string("the page asked for a permission (") + permission_kind_name(kind) +
                          "); denied");
                return S_OK;
            })
            .get(),
        &token);
}

void refuse_downloads(ICoreWebView2& web_view, platform::Log& log) {
    // DownloadStarting was added in ICoreWebView2_4; the base interface that the caller passes
    // does not offer it.
    auto with_downloads = ComPtr<ICoreWebView2>::share(&web_view).query<ICoreWebView2_4>();
    if (!with_downloads) {
        return;
    }
    EventRegistrationToken token{};
    with_downloads->add_DownloadStarting(
        make_handler<ICoreWebView2DownloadStartingEventHandler>(
            [&log](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* arguments) {
                if (arguments == nullptr) {
                    return S_OK;
                }
                // The refusal is set before the address is looked up, so a failure in any step
                // below costs the log line its address and nothing else.
                arguments->put_Cancel(TRUE);
                arguments->put_Handled(TRUE);  // no download flyout either
                std::optional<std::string> address;
                ComPtr<ICoreWebView2DownloadOperation> download;
                // The address belongs to the download operation, not to the event arguments, hence
                // the two calls. If either fails, address stays empty and loggable turns it into
                // empty text.
                if (SUCCEEDED(arguments->get_DownloadOperation(download.put())) && download) {
                    LPWSTR uri = nullptr;
                    if (SUCCEEDED(download->get_Uri(&uri))) {
                        address = take_co_text(uri);
                    }
                }
                log.debug("a download of " + loggable(address) + " was refused");
                return S_OK;
            })
            .get(),
        &token);
}

void refuse_credentials(ICoreWebView2& web_view, platform::Log& log) {
    // Both queries below start from this one pointer and are separate: a runtime with
    // ICoreWebView2_5 but without ICoreWebView2_10 still gets the certificate handler.
    const auto shared = ComPtr<ICoreWebView2>::share(&web_view);
    EventRegistrationToken token{};
    if (auto with_certificates = shared.query<ICoreWebView2_5>()) {
        with_certificates->add_ClientCertificateRequested(
            make_handler<ICoreWebView2ClientCertificateRequestedEventHandler>(
                [&log](ICoreWebView2*, ICoreWebView2ClientCertificateRequestedEventArgs* arguments) {
                    if (arguments != nullptr) {
                        // Handled with no certificate selected: the server is answered without one.
                        arguments->put_SelectedCertificate(nullptr);
                        arguments->put_Handled(TRUE);
                        log.debug("a server asked for a client certificate; none given");
                    }
                    return S_OK;
                })
                .get(),
            &token);
    }
    if (auto with_sign_in = shared.query<ICoreWebView2_10>()) {
        with_sign_in->add_BasicAuthenticationRequested(
            make_handler<ICoreWebView2BasicAuthenticationRequestedEventHandler>(
                [&log](ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* arguments) {
                    if (arguments != nullptr) {
                        // No user name or password is ever put into the event's response;
                        // cancelling is the whole answer.
                        arguments->put_Cancel(TRUE);
                        log.debug("a server asked for credentials; none given");
                    }
                    return S_OK;
                })
                .get(),
            &token);
    }
}

}  // namespace

// Returns string literals, so the pointer is never null, stays valid for the life of the program
// and need not be freed. The default branch also takes the unknown kind and values that newer
// runtimes may send, so a new kind needs a case here just to be named in the log; its denial does
// not depend on this function.
const char* permission_kind_name(COREWEBVIEW2_PERMISSION_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
            return "microphone";
        case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
            return "camera";
        case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
            return "location";
        case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
            return "notifications";
        case COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS:
            return "sensors";
        case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ:
            return "clipboard";
        case COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS:
            return "automatic downloads";
        case COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE:
            return "files";
        case COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY:
            return "autoplay";
        case COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS:
            return "local fonts";
        case COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES:
            return "MIDI";
        case COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT:
            return "window management";
        default:
            return "another kind";
    }
}

// Adds handlers and does not replace earlier ones, so call it once for each web view: a second
// call would log each request twice. The order of the three calls does not matter.
void refuse_page_requests(ICoreWebView2& web_view, platform::Log& log) {
    deny_permissions(web_view, log);
    refuse_downloads(web_view, log);
    refuse_credentials(web_view, log);
}

}  // namespace kestrune::win32
