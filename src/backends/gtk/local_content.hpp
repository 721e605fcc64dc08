#pragma once
// The application's own embedded pages, served at <local content scheme>://localhost/: "index.html", the
// local content that the page permissions name, and "offline.html", the page the main window shows when
// its start page cannot be shown (with the start page's address filled in for its "Try again" button).

#include <string_view>

#include <webkit2/webkit2.h>

namespace kestrune::gtk {

// Registers the scheme's handler; the scheme must already be registered as secure. Main thread.
void install_local_content(WebKitWebContext* context, std::string_view scheme, std::string_view start_page);

}  // namespace kestrune::gtk
