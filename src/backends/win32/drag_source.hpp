#pragma once
// The native file drag on Windows: OLE drag and drop of one file (CF_HDROP), copy only, with the drag
// image where the system's helper takes it. Escape cancels; releasing the button drops.

#include <cstdint>
#include <string_view>

#include "platform/drag_source.hpp"

namespace kestrune::win32 {

inline constexpr std::string_view kButtonNotHeld = "The mouse button isn't held down";
inline constexpr std::string_view kDragAlreadyRunning = "Another drag is still running";
inline constexpr std::string_view kNoNativeWindow = "The window can't start a drag";
inline constexpr std::string_view kDragDataUnavailable = "The file can't be offered to other programs";
inline constexpr std::string_view kPointerUnreadable = "The pointer position couldn't be read after the drag";

class OleDragSource final : public platform::DragSource {
  public:
    // Main thread, with OLE initialised. Runs the system's modal drag loop and calls `done` once, before it
    // returns: dropped when the loop ended in a drop that took the copy, into our own window when the main
    // window's drop target took this drag's drop, with the pointer position after the loop. A drag that
    // cannot start is answered with a failure text.
    void start_file_drag(platform::Window& window, const std::filesystem::path& file,
                         std::span<const std::uint8_t> png_image,
                         std::function<void(platform::DragResult)> done) override;

  private:
    bool dragging_ = false;
    std::uint64_t last_serial_ = 0;
};

}  // namespace kestrune::win32
