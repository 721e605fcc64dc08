/*
 * Gives a view of the PNG bytes built into the program; nothing is copied, and the caller has
 * nothing to free.
 */
#include "drag/drag_image.hpp"

#include <cstddef>
#include <type_traits>

namespace kestrune::resources {
extern const unsigned char drag_image_png[];
extern const std::size_t drag_image_png_size;
}  // namespace kestrune::resources

namespace kestrune::drag {

std::span<const std::uint8_t> drag_image_png() {
    static_assert(std::is_same_v<std::uint8_t, unsigned char>);
    return {resources::drag_image_png, resources::drag_image_png_size};
}

}  // namespace kestrune::drag
