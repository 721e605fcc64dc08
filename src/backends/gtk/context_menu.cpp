/*
 * Cuts a web view's context menu down to an allow-list of stock actions each time the engine is
 * about to show it. A handler on the view's "context-menu" signal edits the engine's own menu in
 * place: it filters entries depth first through submenus, then tidies the separators of each level
 * it visited. The handler's return value then decides whether the menu appears, and the entries
 * left are logged. The settings travel with the signal connection, so each connected view has its
 * own.
 */
#include "backends/gtk/context_menu.hpp"

#include <string>

namespace kestrune::gtk {

namespace {

// Allocated for one signal connection and deleted with it by free_rule. The log is only borrowed,
// so it must outlive that connection.
struct MenuRule {
    bool developer_tools;
    platform::Log* log;
};

// The entries as the engine names them, separators left out; a submenu's entries follow it in brackets.
std::string entry_names(WebKitContextMenu* menu) {
    // The reference keeps the enum class, and the nicks read from it, alive during the loop; each
    // recursive call takes and drops its own.
    auto* actions = static_cast<GEnumClass*>(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
    std::string names;
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu); ++i) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        if (webkit_context_menu_item_is_separator(item)) {
            continue;
        }
        const GEnumValue* value = g_enum_get_value(actions, webkit_context_menu_item_get_stock_action(item));
        // A comma goes before all but the first name, so entry a with submenu entries b and c,
        // followed by d, reads "a [b, c], d".
        names += names.empty() ? "" : ", ";
        names += value != nullptr ? value->value_nick : "?";
        if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) {
            names += " [" + entry_names(submenu) + "]";
        }
    }
    g_type_class_unref(actions);
    return names;
}

// Drops separators at the ends and doubled ones, which removed entries leave behind.
void tidy_separators(WebKitContextMenu* menu) {
    bool last_was_separator = true;  // a separator first in the menu goes too
    // The index moves on only past an item that stays, since a removal shifts the next item into
    // the same position. With S for a separator, S A S S B S becomes A S B S here.
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        const bool separator = webkit_context_menu_item_is_separator(item);
        if (separator && last_was_separator) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        last_was_separator = separator;
        ++i;
    }
    // The loop leaves at most one separator at the end, so one check is enough: A S B S becomes A
    // S B.
    const guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0) {
        WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, count - 1);
        if (webkit_context_menu_item_is_separator(last)) {
            webkit_context_menu_remove(menu, last);
        }
    }
}

bool stays(WebKitContextMenuItem* item, bool developer_tools) {
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    return is_application_menu_action(action) ||
           (developer_tools && action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT);
}

void keep_application_entries(WebKitContextMenu* menu, bool developer_tools) {
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
        WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
        if (webkit_context_menu_item_is_separator(item)) {
            // Separators wait for tidy_separators, because which of them are superfluous is known
            // only once the other entries are settled.
            ++i;
            continue;
        }
        WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item);
        // The submenu of an entry that goes is not filtered, as it goes with its parent.
        if (submenu != nullptr && stays(item, developer_tools)) {
            keep_application_entries(submenu, developer_tools);
        }
        // The count is read after the recursion, so a submenu that filtering emptied takes its
        // parent entry with it. One left with only separators counts as empty too, because the
        // recursive call tidied it.
        if (!stays(item, developer_tools) ||
            (submenu != nullptr && webkit_context_menu_get_n_items(submenu) == 0)) {
            webkit_context_menu_remove(menu, item);
            continue;
        }
        ++i;
    }
    tidy_separators(menu);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer data) {
    const auto& rule = *static_cast<MenuRule*>(data);
    keep_application_entries(menu, rule.developer_tools);
    if (webkit_context_menu_get_n_items(menu) == 0) {
        rule.log->debug("a context menu with no entry left is not shown");
        // TRUE tells WebKit the signal is handled and suppresses the menu; FALSE below lets it
        // show the menu as edited.
        return TRUE;  // no menu at all
    }
    rule.log->debug("the context menu shows: " + entry_names(menu));
    return FALSE;
}

// GLib calls this when the closure goes away, on disconnection or with the web view.
void free_rule(gpointer data, GClosure*) {
    delete static_cast<MenuRule*>(data);
}

}  // namespace

// An entry that opens a submenu must be listed itself, or its listed children vanish with it.
bool is_application_menu_action(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
        case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
        case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
        case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
        case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
        case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
        case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
        case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
            return true;
        default:
            // Back, forward, stop, reload, the "open in a new window" and "download" entries, inspect, and
            // anything this list does not know (the engine's own entries without a stock action included).
            return false;
    }
}

// Each call adds a further handler with its own rule and does not replace an earlier one.
void keep_application_context_menu(WebKitWebView* web_view, bool developer_tools, platform::Log& log) {
    g_signal_connect_data(web_view, "context-menu", G_CALLBACK(on_context_menu),
                          new MenuRule{developer_tools, &log}, &free_rule, static_cast<GConnectFlags>(0));
}

}  // namespace kestrune::gtk
