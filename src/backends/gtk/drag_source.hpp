#pragma once
// The native file drag on GTK: one file offered as text/uri-list, copy only, started from the window's
// toplevel while the left mouse button is held, with the drag image under the pointer.

#include <functional>
#include <memory>

#include "platform/platform.hpp"

namespace kestrune::gtk {

inline constexpr std::string_view kButtonNotHeld = "The mouse button isn't held down";
inline constexpr std::string_view kDragAlreadyRunning = "Another drag is still running";
inline constexpr std::string_view kNoNativeWindow = "The window can't start a drag";
inline constexpr std::string_view kNoPointer = "There is no mouse pointer to drag with";
inline constexpr std::string_view kDragRefused = "The system refused to start the drag";
inline constexpr std::string_view kPointerUnreadable = "The pointer position couldn't be read after the drag";

class GtkDragSource final : public platform::DragSource {
  public:
    GtkDragSource();

    // Main thread. Starts the drag and returns at once; `done` is called from the main loop when the drag
    // has ended: dropped when no failure was reported and the target confirmed the drop, into our own window
    // when the window's web view took that drop, with the pointer position (for logging) in root
    // coordinates. A drag that cannot start is answered at once with a failure text. Only one drag runs at
    // a time.
    void start_file_drag(platform::Window& window, const std::filesystem::path& file,
                         std::span<const std::uint8_t> png_image,
                         std::function<void(platform::DragResult)> done) override;

    // Ends the running drag, if any, as a cancelled one: its `done` hears that nothing was dropped, so the
    // usual tidy-up follows. Main thread, once the loop has ended.
    void cancel_running_drag();

  private:
    // Shared with the running drag, which may outlive this object when the loop ends mid-drag.
    std::shared_ptr<bool> dragging_;
    // Cancels the drag started last while it runs; does nothing once it has ended.
    std::function<void()> cancel_running_;
};

}  // namespace kestrune::gtk
