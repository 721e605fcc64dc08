#pragma once
// A native file drag out of a window.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include "platform/window.hpp"

namespace kestrune::platform {

struct DragFinished {
    bool dropped = false;  // the drag ended with a completed drop
    Point cursor;          // pointer position when the drag ended; for logging only, it decides nothing
    // The drop was received by the window the drag started from (the backend accepts its own drag there).
    // Pointer geometry cannot tell this: another program's window may overlap ours, and on some systems
    // the pointer position is relative to whichever window it is over.
    bool into_own_window = false;
    bool operator==(const DragFinished&) const = default;
};
// A finished drag, or the text that says why the drag could not run.
using DragResult = std::variant<DragFinished, std::string>;

// Native file drag out of a window, copy only. Started on the main thread; `done` is called at most once.
// When the drag work is dropped without an answer, `done` is destroyed uncalled.
class DragSource {
  public:
    virtual ~DragSource() = default;
    virtual void start_file_drag(Window& window, const std::filesystem::path& file,
                                 std::span<const std::uint8_t> png_image,
                                 std::function<void(DragResult)> done) = 0;
};

}  // namespace kestrune::platform
