#pragma once
// The main window's drop target. It takes only the sample drags this process started (their data object
// carries our mark) and notes which drag it received, so the drag source can tell a drop back onto our
// own window ("inside"). Every other drag, files from other programs included, is refused: nothing dropped
// from outside is opened, navigated to or handed to the page.

#include <windows.h>

#include <oleidl.h>

#include <cstdint>
#include <optional>

#include "backends/win32/com_object.hpp"

namespace kestrune::win32 {

class OwnDropTarget final : public ComObject<IDropTarget> {
  public:
    // Whether the drop of drag `serial` arrived here; clears what was noted either way.
    bool take_drop_of(std::uint64_t serial);

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

  private:
    bool own_drag_over_ = false;
    std::optional<std::uint64_t> dropped_;
};

}  // namespace kestrune::win32
