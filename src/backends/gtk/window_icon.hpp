#pragma once
// The window icon, from the 128 x 128 application icon carried inside the executable.

#include <expected>
#include <string>

#include <gtk/gtk.h>

namespace kestrune::gtk {

std::expected<void, std::string> set_window_icon(GtkWindow* window);

}  // namespace kestrune::gtk
