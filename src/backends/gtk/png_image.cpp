/*
 * Decodes a PNG held in memory by pushing all its bytes through a gdk-pixbuf loader fixed to that
 * format. Each failure comes back as text instead of a picture.
 */
#include "backends/gtk/png_image.hpp"

#include "backends/gtk/error_text.hpp"

namespace kestrune::gtk {

std::expected<GObjectPtr<GdkPixbuf>, std::string> decode_png(std::span<const std::uint8_t> png) {
    if (png.empty()) {
        return std::unexpected(std::string("the image is empty"));
    }
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) {
        return std::unexpected(std::string("PNG images cannot be read"));
    }
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error);
    // Closed in every case: a loader finalized open complains on the terminal.
    GError* close_error = nullptr;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), &close_error);
    // A file cut short can pass the write and fail only at the close, so both results count. If
    // the write failed, its error is the one reported.
    if (!written || !closed) {
        std::string text = written ? take_error_text(close_error, "the image could not be read")
                                   : take_error_text(error, "the image could not be read");
        g_clear_error(&error);
        g_clear_error(&close_error);
        return std::unexpected(std::move(text));
    }
    GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
    if (picture == nullptr) {
        return std::unexpected(std::string("the image is empty"));
    }
    // The pointer is only borrowed from the loader, which is let go on return, hence share and not
    // adopt.
    return GObjectPtr<GdkPixbuf>::share(picture);
}

}  // namespace kestrune::gtk
