/*
 * Switches off browser behaviour on a settings object, first through the base interface and then
 * through later ones that are queried one by one.
 */
#include "backends/win32/webview2/application_settings.hpp"

#include "backends/win32/com_ptr.hpp"

namespace kestrune::win32 {

void apply_application_settings(ICoreWebView2Settings& settings, bool developer_tools) {
    settings.put_AreDevToolsEnabled(developer_tools ? TRUE : FALSE);
    settings.put_IsZoomControlEnabled(FALSE);
    // The engine's own menu stays, cut down to what an application offers (context_menu.hpp).
    settings.put_AreDefaultContextMenusEnabled(TRUE);
    // Each query gives an empty pointer where the runtime lacks that interface, which skips its
    // settings and no others. The setters' results are not checked, so one that is refused does
    // not stop the rest.
    const auto shared = ComPtr<ICoreWebView2Settings>::share(&settings);
    if (auto keys = shared.query<ICoreWebView2Settings3>()) {
        keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    }
    if (auto autofill = shared.query<ICoreWebView2Settings4>()) {
        autofill->put_IsGeneralAutofillEnabled(FALSE);
        autofill->put_IsPasswordAutosaveEnabled(FALSE);
    }
    if (auto pinch = shared.query<ICoreWebView2Settings5>()) {
        pinch->put_IsPinchZoomEnabled(FALSE);
    }
    if (auto swipe = shared.query<ICoreWebView2Settings6>()) {
        swipe->put_IsSwipeNavigationEnabled(FALSE);
    }
}

}  // namespace kestrune::win32
