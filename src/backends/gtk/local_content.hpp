#pragma once
// The application's own embedded page, served at <local content scheme>://localhost/index.html. The main
// window never loads it; it exists as the local content that the page permissions name.

#include <string_view>

#include <webkit2/webkit2.h>

namespace kestrune::gtk {

// Registers the scheme's handler; the scheme must already be registered as secure. Main thread.
void install_local_content(WebKitWebContext* context, std::string_view scheme);

}  // namespace kestrune::gtk
