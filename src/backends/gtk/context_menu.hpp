#pragma once
// The web view's context menu, cut down to what an application's menu offers.

#include <webkit2/webkit2.h>

#include "platform/platform.hpp"

namespace kestrune::gtk {

// Keeps the editing entries of a text field (cut, copy, paste, delete, select all, undo and redo where the
// engine offers them, spelling suggestions, input methods, emoji) and the copying of a selection, a link's
// address or an image; removes every entry of a browser (back, forward, stop, reload, open in a new window,
// download, save, inspect). With `developer_tools`, "Inspect Element" stays. A menu with nothing left is not
// shown. The entries shown are logged by their engine names ("copy", "paste", ...).
void keep_application_context_menu(WebKitWebView* web_view, bool developer_tools, platform::Log& log);

// Whether an entry with this stock action stays in the menu.
bool is_application_menu_action(WebKitContextMenuAction action);

}  // namespace kestrune::gtk
