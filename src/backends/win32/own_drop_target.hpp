#pragma once
// The main window's drop target. It takes only the sample drags this process started (their data object
// carries our mark) and notes which drag it received, so the drag source can tell a drop back onto our
// own window ("inside"). Every other drag, files from other programs included, is refused: nothing dropped
// from outside is opened, navigated to or handed to the page.

#include <windows.h>

#include <oleidl.h>

#include <atomic>
#include <cstdint>
#include <optional>

#include "backends/win32/com_ptr.hpp"

namespace kestrune::win32 {

// COM objects are destroyed through Release, never through a pointer to the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class OwnDropTarget final : public IDropTarget {
  public:
    static ComPtr<OwnDropTarget> create();

    // Whether the drop of drag `serial` arrived here; clears what was noted either way.
    bool take_drop_of(std::uint64_t serial);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interface_id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

  private:
    OwnDropTarget() = default;
    ~OwnDropTarget() = default;

    std::atomic<ULONG> references_{1};
    bool own_drag_over_ = false;
    std::optional<std::uint64_t> dropped_;
};
#pragma GCC diagnostic pop

}  // namespace kestrune::win32
