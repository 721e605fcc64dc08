#pragma once
// The drag source of this build: the native file drag of the GTK backend is not here yet, so every drag
// ends at once with the failure text "Dragging isn't available yet". A GTK drag source replaces this class.

#include "platform/platform.hpp"

namespace kestrune::gtk {

inline constexpr std::string_view kDraggingUnavailable = "Dragging isn't available yet";

class UnavailableDragSource final : public platform::DragSource {
  public:
    void start_file_drag(platform::Window& window, const std::filesystem::path& file,
                         std::span<const std::uint8_t> png_image,
                         std::function<void(platform::DragResult)> done) override;
};

}  // namespace kestrune::gtk
