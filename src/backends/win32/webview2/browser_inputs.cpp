/*
 * Sorts the engine's accelerator keys into editing keys and browser keys, and recognises back and
 * forward navigations started by the user. The key handler reads the key and the modifiers held,
 * asks the sorting function, and turns off only the browser's own action for a key that is not for
 * editing.
 */
#include "backends/win32/webview2/browser_inputs.hpp"

#include "backends/win32/com_ptr.hpp"
#include "backends/win32/webview2/handler.hpp"

namespace kestrune::win32 {

bool is_editing_key(UINT virtual_key, KeyModifiers modifiers) {
    // This test comes first so that it overrules the list below: Left alone stays with the engine,
    // Alt+Left does not.
    if (modifiers.alt) {
        return false;  // Alt with an arrow or Home is history; Alt with a letter is the page's or a menu's
    }
    switch (virtual_key) {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_TAB:
        case VK_DELETE:
        case VK_BACK:
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_INSERT:  // Ctrl+Insert copies, Shift+Insert pastes
            return true;
        // Virtual key codes of letters equal their capital ASCII letters. Shift is not looked at,
        // so Ctrl+Shift+V counts as editing just as Ctrl+V does, while Ctrl+R falls through to
        // false.
        case 'X':
        case 'C':
        case 'V':
        case 'A':
        case 'Z':
        case 'Y':
            return modifiers.control;
        default:
            return false;
    }
}

void leave_accelerators_to_the_page(ICoreWebView2Controller& controller) {
    EventRegistrationToken token{};
    // The token is dropped, so the handler is never unregistered here and stays with the
    // controller.
    controller.add_AcceleratorKeyPressed(
        make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
            [](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* arguments) {
                if (arguments == nullptr) {
                    return S_OK;
                }
                UINT key = 0;
                arguments->get_VirtualKey(&key);
                // The high bit of GetKeyState means the key is down; the low bit is only the
                // toggle state and is masked out.
                const KeyModifiers modifiers{
                    .control = (GetKeyState(VK_CONTROL) & 0x8000) != 0,
                    .shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0,
                    .alt = (GetKeyState(VK_MENU) & 0x8000) != 0,
                };
                if (is_editing_key(key, modifiers)) {
                    return S_OK;
                }
                // Not Handled: that would keep the key from the page too.
                if (auto per_key = ComPtr<ICoreWebView2AcceleratorKeyPressedEventArgs>::share(arguments)
                                       .query<ICoreWebView2AcceleratorKeyPressedEventArgs2>()) {
                    per_key->put_IsBrowserAcceleratorKeyEnabled(FALSE);
                }
                return S_OK;
            })
            .get(),
        &token);
}

bool is_history_navigation_by_user(ICoreWebView2NavigationStartingEventArgs& arguments) {
    auto with_kind = ComPtr<ICoreWebView2NavigationStartingEventArgs>::share(&arguments)
                         .query<ICoreWebView2NavigationStartingEventArgs3>();
    COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
    BOOL by_user = FALSE;
    // The checks run left to right and stop at the first failure, so a runtime that cannot tell
    // the kind of navigation, or a getter that fails, gives false.
    return with_kind && SUCCEEDED(with_kind->get_NavigationKind(&kind)) &&
           kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD &&
           SUCCEEDED(arguments.get_IsUserInitiated(&by_user)) && by_user != FALSE;
}

}  // namespace kestrune::win32
