#include "backends/gtk/window_icon.hpp"

#include <cstddef>

#include "backends/gtk/gobject_ptr.hpp"

namespace kestrune::resources {
extern const unsigned char window_icon_png[];
extern const std::size_t window_icon_png_size;
}  // namespace kestrune::resources

namespace kestrune::gtk {

std::expected<void, std::string> set_window_icon(GtkWindow* window) {
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) {
        return std::unexpected(std::string("PNG images cannot be read"));
    }
    GError* error = nullptr;
    const bool read = gdk_pixbuf_loader_write(loader.get(), resources::window_icon_png,
                                              resources::window_icon_png_size, &error) &&
                      gdk_pixbuf_loader_close(loader.get(), &error);
    if (!read) {
        std::string message = error != nullptr ? error->message : "the icon could not be read";
        g_clear_error(&error);
        return std::unexpected("The window icon is broken: " + message);
    }
    GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (icon == nullptr) {
        return std::unexpected(std::string("The window icon is empty"));
    }
    gtk_window_set_icon(window, icon);
    return {};
}

}  // namespace kestrune::gtk
