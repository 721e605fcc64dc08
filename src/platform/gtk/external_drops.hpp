#pragma once
// Files dragged in from other programs are not taken by the web view.

#include <gtk/gtk.h>

namespace kestrune::gtk {

// A drag that comes from another program is refused over the web view: it is never opened, navigated to or
// handed to the page. Drags that start inside this application (the native sample drag, or the page's own
// text and link drags) reach WebKit as usual.
void refuse_external_drops(GtkWidget* web_view);

}  // namespace kestrune::gtk
