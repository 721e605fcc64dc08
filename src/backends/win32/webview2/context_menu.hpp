#pragma once
// The web view's context menu, cut down to what an application's menu offers.

#include <string_view>

#include "backends/win32/webview2/webview2_api.hpp"
#include "platform/log.hpp"

namespace kestrune::win32 {

// Whether an entry of the engine's menu, by its unlocalised name ("copy", "paste", "reload"), stays: the
// editing entries of a text field (cut, copy, paste, paste as plain text, select all, undo, redo, emoji,
// spelling suggestions) and copying a selection, a link's address or an image; with
// `developer_tools`, "inspectElement" too. Every browser entry (back, forward, reload, save as, print,
// open in a new window, the downloads, share, web capture, inspect) and anything unknown goes.
bool is_application_menu_entry(std::wstring_view name, bool developer_tools);

// Removes from `items` (and from their submenus) every entry that does not stay, then the separators left at
// an end or doubled; a submenu left empty goes too.
void keep_application_entries(ICoreWebView2ContextMenuItemCollection& items, bool developer_tools);

// Filters every context menu of the web view as above (where the runtime offers the event); a menu with
// nothing left is not shown. The entries shown are logged by name.
void keep_application_context_menu(ICoreWebView2& web_view, bool developer_tools, platform::Log& log);

}  // namespace kestrune::win32
