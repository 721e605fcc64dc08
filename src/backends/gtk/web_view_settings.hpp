#pragma once
// The engine settings that make the web view behave as an application's window rather than a browser's.

#include <webkit2/webkit2.h>

namespace kestrune::gtk {

// No caret browsing, no spatial navigation, no history gestures, no Backspace for "back", and the developer
// tools (the inspector and its context-menu entry) only when the build asks for them.
void apply_application_settings(WebKitWebView* web_view, bool developer_tools);

}  // namespace kestrune::gtk
