#pragma once
// Puts every navigation of a web view's page through the navigation rule, and opens no new windows.

#include <webkit2/webkit2.h>

#include "app/main_window.hpp"

namespace kestrune::gtk {

// WebKitGTK asks the same question for navigations of the top-level page and of frames inside it and does
// not say which is which, so the rule is applied to both: a frame, too, may only show what the window may
// show. A request to open a new window (target "_blank", window.open) is refused and opens nothing.
void attach_navigation_rule(WebKitWebView* web_view, app::NavigationRule rule);

}  // namespace kestrune::gtk
