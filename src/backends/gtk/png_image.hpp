#pragma once
// PNG bytes as a GdkPixbuf, for the window icon and the drag image.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include <gtk/gtk.h>

#include "backends/gtk/gobject_ptr.hpp"

namespace kestrune::gtk {

// The decoded picture, or why it could not be read (not a PNG, cut short, empty).
std::expected<GObjectPtr<GdkPixbuf>, std::string> decode_png(std::span<const std::uint8_t> png);

}  // namespace kestrune::gtk
