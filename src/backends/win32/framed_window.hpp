#pragma once
// What a platform::Window of this backend adds: the top-level frame it lives in, which the folder picker
// (its owner window) and the drag source (the window to drag from and its drop target) need.

#include "backends/win32/main_frame.hpp"
#include "platform/window.hpp"

namespace kestrune::win32 {

class FramedWindow {
  public:
    // Null once the window is gone.
    virtual MainFrame* frame() const = 0;

  protected:
    ~FramedWindow() = default;
};

// The frame of one of this backend's windows; null for any other window or a window already gone.
inline MainFrame* frame_of(const platform::Window& window) {
    const auto* framed = dynamic_cast<const FramedWindow*>(&window);
    return framed != nullptr ? framed->frame() : nullptr;
}

}  // namespace kestrune::win32
