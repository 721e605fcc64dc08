#pragma once
// The drag image as the system's drag image helper takes it: a top-down 32-bit DIB section with
// premultiplied alpha, decoded from PNG with WIC.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace kestrune::win32 {

// An owned bitmap; release() hands it over (to the drag image helper, which frees it).
class DragImageBitmap {
  public:
    DragImageBitmap(HBITMAP bitmap, SIZE size) : bitmap_(bitmap), size_(size) {}
    DragImageBitmap(DragImageBitmap&& other) noexcept
        : bitmap_(std::exchange(other.bitmap_, nullptr)), size_(other.size_) {}
    DragImageBitmap& operator=(DragImageBitmap&&) = delete;
    ~DragImageBitmap() {
        if (bitmap_ != nullptr) {
            DeleteObject(bitmap_);
        }
    }

    HBITMAP get() const { return bitmap_; }
    SIZE size() const { return size_; }
    HBITMAP release() { return std::exchange(bitmap_, nullptr); }

  private:
    HBITMAP bitmap_;
    SIZE size_;
};

// nullopt when the bytes are no readable image or WIC is unavailable (COM must be initialised).
std::optional<DragImageBitmap> decode_drag_image(std::span<const std::uint8_t> png);

}  // namespace kestrune::win32
