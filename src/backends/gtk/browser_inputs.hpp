#pragma once
// Mouse input that a browser uses for history and that an application has no use for.

#include <gtk/gtk.h>

namespace kestrune::gtk {

// The mouse's back and forward buttons (8 and 9) never reach the web view. WebKitGTK does not navigate on
// them, but hands them to the page as presses of the primary button, so a habitual "back" would click
// whatever lies under the pointer. The engine binds no reload, history, print, find, zoom or caret key of
// its own: those keys reach the page like any other.
void refuse_history_buttons(GtkWidget* web_view);

}  // namespace kestrune::gtk
