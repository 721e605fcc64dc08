#pragma once
// What the page may ask of the engine beyond the commands: permissions, downloads and credentials. An
// application asks its user for none of them and writes no file of the page's own.

#include "backends/win32/webview2/webview2_api.hpp"
#include "platform/log.hpp"

namespace kestrune::win32 {

// Every permission request (camera, microphone, location, notifications, clipboard, MIDI, sensors, files,
// fonts, windows, automatic downloads, autoplay, and kinds to come) is denied without a prompt, for this
// request only (nothing is kept in the profile), and its kind is logged. Every download is cancelled as it
// starts: no dialog, no file. A server's request for credentials (basic, digest, NTLM, a proxy's) is
// cancelled rather than answered by the engine's sign-in dialog, and a request for a client certificate is
// answered with none rather than by the engine's certificate dialog. Where the runtime lacks an event, its
// own behaviour stays (every supported runtime has them).
void refuse_page_requests(ICoreWebView2& web_view, platform::Log& log);

// The name of a permission kind, as the log writes it.
const char* permission_kind_name(COREWEBVIEW2_PERMISSION_KIND kind);

}  // namespace kestrune::win32
