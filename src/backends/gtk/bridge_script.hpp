#pragma once
// The script that gives the page window.kestruneDesktop.invoke: injected at document start, top frame only.

#include <webkit2/webkit2.h>

namespace kestrune::gtk {

void add_bridge_script(WebKitUserContentManager* content);

}  // namespace kestrune::gtk
