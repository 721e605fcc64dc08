/*
 * Calls `done` before start_file_drag returns, so the caller's state must be ready beforehand; the
 * window, file and image go unread.
 */
#include "platform/gtk/unavailable_drag_source.hpp"

#include <string>

namespace kestrune::gtk {

void UnavailableDragSource::start_file_drag(platform::Window&, const std::filesystem::path&,
                                            std::span<const std::uint8_t>,
                                            std::function<void(platform::DragResult)> done) {
    done(platform::DragResult{std::string(kDraggingUnavailable)});
}

}  // namespace kestrune::gtk
