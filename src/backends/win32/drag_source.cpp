#include "backends/win32/drag_source.hpp"

#include <windows.h>

#include <ole2.h>
#include <shlobj.h>

#include "backends/win32/com_object.hpp"
#include "backends/win32/drag_image_bitmap.hpp"
#include "backends/win32/file_data_object.hpp"
#include "backends/win32/framed_window.hpp"
#include "backends/win32/system_error_text.hpp"

namespace kestrune::win32 {

namespace {

// The primary button: the physical right one when the user swapped them.
bool swapped_buttons() {
    return GetSystemMetrics(SM_SWAPBUTTON) != 0;
}

bool primary_button_held() {
    return (GetAsyncKeyState(swapped_buttons() ? VK_RBUTTON : VK_LBUTTON) & 0x8000) != 0;
}

class DropSource final : public ComObject<IDropSource> {
  public:
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape_pressed, DWORD keys) override {
        if (escape_pressed) {
            return DRAGDROP_S_CANCEL;
        }
        if ((keys & button_) == 0) {
            released_ = true;
            return DRAGDROP_S_DROP;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

    // The drag ended because the user let the button go, not with Escape.
    bool released() const { return released_; }

  private:
    DWORD button_ = swapped_buttons() ? MK_RBUTTON : MK_LBUTTON;
    bool released_ = false;
};

// The picture under the pointer while dragging; the drag goes on without it where the system will not
// take it (no helper, an unreadable image).
void attach_drag_image(IDataObject* data, std::span<const std::uint8_t> png_image) {
    ComPtr<IDragSourceHelper> helper;
    if (FAILED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDragSourceHelper,
                                reinterpret_cast<void**>(helper.put())))) {
        return;
    }
    auto image = decode_drag_image(png_image);
    if (!image) {
        return;
    }
    SHDRAGIMAGE drag_image{};
    drag_image.sizeDragImage = image->size();
    drag_image.ptOffset = POINT{image->size().cx / 2, image->size().cy / 2};
    drag_image.hbmpDragImage = image->get();
    drag_image.crColorKey = CLR_NONE;
    if (SUCCEEDED(helper->InitializeFromBitmap(&drag_image, data))) {
        image->release();  // the helper owns the bitmap now
    }
}

// Over the page OLE talks to the web view's own window, which the engine hosts inside our frame, not to the
// frame's drop target; with external drops off it refuses the file, so the drop itself says nothing. The
// window under the pointer when the button is let go tells: our frame or one of its descendants, and then
// no other program can have taken the drop. Another program's window on top of ours is what the pointer is
// over, so a drop there never counts.
bool over_own_window(HWND frame, POINT cursor) {
    const HWND under = WindowFromPoint(cursor);
    return under != nullptr && (under == frame || GetAncestor(under, GA_ROOT) == frame);
}

}  // namespace

void OleDragSource::start_file_drag(platform::Window& window, const std::filesystem::path& file,
                                    std::span<const std::uint8_t> png_image,
                                    std::function<void(platform::DragResult)> done) {
    MainFrame* frame = frame_of(window);
    if (frame == nullptr || frame->handle() == nullptr) {
        done(std::string(kNoNativeWindow));
        return;
    }
    if (dragging_) {
        done(std::string(kDragAlreadyRunning));
        return;
    }
    // Started without the button held, the drag would drop at once wherever the pointer is.
    if (!primary_button_held()) {
        done(std::string(kButtonNotHeld));
        return;
    }
    const std::uint64_t serial = ++last_serial_;
    ComPtr<FileDataObject> data;
    ComPtr<DropSource> source;
    try {
        data = make_com<FileDataObject>(file, serial);
        source = make_com<DropSource>();
    } catch (const std::bad_alloc&) {
        done(std::string(kDragDataUnavailable));
        return;
    }
    attach_drag_image(data.get(), png_image);

    dragging_ = true;
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT ended = DoDragDrop(data.get(), source.get(), DROPEFFECT_COPY, &effect);
    dragging_ = false;

    if (ended != DRAGDROP_S_DROP && ended != DRAGDROP_S_CANCEL) {
        done("The system refused to start the drag: " + system_error_text(static_cast<std::uint32_t>(ended)));
        return;
    }
    POINT cursor{};
    if (!GetCursorPos(&cursor)) {
        done(std::string(kPointerUnreadable));
        return;
    }
    const bool copy_taken = ended == DRAGDROP_S_DROP && (effect & DROPEFFECT_COPY) != 0;
    // The window may have gone while the drag ran; then the drop cannot have been ours.
    MainFrame* after = frame_of(window);
    const bool frame_took_it = after != nullptr && after->drop_target().take_drop_of(serial);
    const bool let_go_over_own_window =
        after != nullptr && source->released() && over_own_window(after->handle(), cursor);
    const bool into_own_window = frame_took_it || let_go_over_own_window;
    done(platform::DragFinished{copy_taken || into_own_window, platform::Point{cursor.x, cursor.y},
                                into_own_window});
}

}  // namespace kestrune::win32
