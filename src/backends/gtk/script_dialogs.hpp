#pragma once
// The page's alert, confirm and prompt show nothing.

#include <webkit2/webkit2.h>

namespace kestrune::gtk {

// alert() returns at once, confirm() answers false and prompt() answers null, without any dialog. A page
// that asks before being left is left (its question is not shown, so it cannot hold the window).
void silence_script_dialogs(WebKitWebView* web_view);

}  // namespace kestrune::gtk
