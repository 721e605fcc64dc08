#pragma once
// What the page may ask of the engine beyond the commands: permissions and credentials. An application asks
// its user for none of them.

#include <webkit2/webkit2.h>

#include "platform/platform.hpp"

namespace kestrune::gtk {

// Every permission request (camera, microphone, location, notifications, clipboard, device lists, pointer
// lock, protected media, website data, media plug-ins) is denied at once, without a prompt, and its kind is
// logged; a query of a permission's state answers "denied", so the page does not wait for a prompt either.
// A request for HTTP credentials or a client certificate is cancelled: WebKitGTK would otherwise put its own
// sign-in form over the page, which stays unusable until it is answered. The load then goes on without
// credentials and shows what the server answers to that.
void refuse_page_requests(WebKitWebView* web_view, platform::Log& log);

}  // namespace kestrune::gtk
