#pragma once
// Drags that reach the web view from outside the page: files from other programs are refused, and the
// application's own sample drag is taken as a completed drop without reaching the page.

#include <gtk/gtk.h>

namespace kestrune::gtk {

// A drag that comes from another program is refused over the web view: it is never opened, navigated to or
// handed to the page. The native sample drag (which starts from the web view's own window) is accepted as a
// copy and finished at once, so dropping a sample back on the window completes the drop ("inside") whatever
// the page does with drag events, and the engine never sees the staged file. The page's own drags of text,
// links and images (started by the web view itself) reach WebKit as usual.
void refuse_external_drops(GtkWidget* web_view);

// Whether the web view inside `toplevel` has received the drop of the sample drag started from `toplevel`
// since the last call: this is what makes a drag's outcome "inside". Each call clears the mark.
bool take_own_drop(GtkWidget* toplevel);

}  // namespace kestrune::gtk
