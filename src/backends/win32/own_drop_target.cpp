#include "backends/win32/own_drop_target.hpp"

#include "backends/win32/own_drag_mark.hpp"

namespace kestrune::win32 {

namespace {

// Our own drag is only ever a copy; anything else is refused.
DWORD answer_for(bool own_drag, DWORD allowed) {
    return own_drag && (allowed & DROPEFFECT_COPY) != 0 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

}  // namespace

bool OwnDropTarget::take_drop_of(std::uint64_t serial) {
    return std::exchange(dropped_, std::nullopt) == serial;
}

HRESULT STDMETHODCALLTYPE OwnDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    own_drag_over_ = own_drag_serial(data).has_value();
    if (effect != nullptr) {
        *effect = answer_for(own_drag_over_, *effect);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OwnDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    if (effect != nullptr) {
        *effect = answer_for(own_drag_over_, *effect);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OwnDropTarget::DragLeave() {
    own_drag_over_ = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OwnDropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    own_drag_over_ = false;
    // The sample is back where it came from: nothing is read, the drop itself is the answer.
    const std::optional<std::uint64_t> serial = own_drag_serial(data);
    const DWORD answer = answer_for(serial.has_value(), effect != nullptr ? *effect : DROPEFFECT_NONE);
    if (answer == DROPEFFECT_COPY) {
        dropped_ = serial;
    }
    if (effect != nullptr) {
        *effect = answer;
    }
    return S_OK;
}

}  // namespace kestrune::win32
