#pragma once
// Keys and buttons that a browser uses and an application has no use for.

#include "backends/win32/webview2/webview2_api.hpp"

namespace kestrune::win32 {

// The modifiers held with a key.
struct KeyModifiers {
    bool control = false;
    bool shift = false;
    bool alt = false;
};

// Whether an accelerator stays with the engine: the keys of editing and moving in the page (cut, copy,
// paste, select all, undo and redo, the arrows, Home, End, Page Up and Down, Tab, Delete, Backspace without
// Alt, Enter, Escape). Any other accelerator (reload, find, print, save, zoom, history, caret browsing, full
// screen, developer tools, the keyboard's browser keys) is a browser's.
bool is_editing_key(UINT virtual_key, KeyModifiers modifiers);

// Every accelerator but the editing ones is kept from the browser, key by key, on top of the settings that
// switch the browser's keys off (application_settings.hpp), so that no runtime's default brings one back.
// None is marked handled: the page still receives every key.
void leave_accelerators_to_the_page(ICoreWebView2Controller& controller);

// A history navigation (back or forward) that the user started: the mouse's back and forward buttons, which
// reach the engine's own window and cannot be stopped before it. The window keeps its page; the page's own
// history calls from its scripts are not the user's and still go.
bool is_history_navigation_by_user(ICoreWebView2NavigationStartingEventArgs& arguments);

}  // namespace kestrune::win32
