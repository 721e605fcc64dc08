#pragma once
// The picture under the pointer during a sample drag: the application's icon as a 64 x 64 RGBA PNG, carried
// inside the executable (rendered from icons/kestrune.svg into icons/64x64.png).

#include <cstdint>
#include <span>

namespace kestrune::drag {

std::span<const std::uint8_t> drag_image_png();

}  // namespace kestrune::drag
