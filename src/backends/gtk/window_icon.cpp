/*
 * Decodes the PNG linked into the program and sets it as the icon of a window; when decoding
 * fails, the window is left as it was and the caller gets the reason.
 */
#include "backends/gtk/window_icon.hpp"

#include <cstddef>

#include "backends/gtk/png_image.hpp"

namespace kestrune::resources {
extern const unsigned char window_icon_png[];
extern const std::size_t window_icon_png_size;
}  // namespace kestrune::resources

namespace kestrune::gtk {

std::expected<void, std::string> set_window_icon(GtkWindow* window) {
    auto icon = decode_png({resources::window_icon_png, resources::window_icon_png_size});
    if (!icon) {
        return std::unexpected("The window icon is broken: " + icon.error());
    }
    gtk_window_set_icon(window, icon->get());
    return {};
}

}  // namespace kestrune::gtk
