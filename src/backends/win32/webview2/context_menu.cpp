/*
 * Filters the engine's context menu in place each time one is requested, against a fixed list of
 * entry names. The request handler runs the filter, which descends into submenus and then tidies
 * the separators, and afterwards either suppresses an empty menu or logs what is left. The small
 * helpers at the top turn failed COM calls into plain defaults, so that the loops need no error
 * paths of their own.
 */
#include "backends/win32/webview2/context_menu.hpp"

#include <array>
#include <string>

#include "backends/win32/com_ptr.hpp"
#include "backends/win32/webview2/co_text.hpp"
#include "backends/win32/webview2/handler.hpp"

namespace kestrune::win32 {

namespace {

// The engine names each entry by its English label in lower camel case; spelling suggestions are
// "spellCheck".
constexpr std::array<std::wstring_view, 14> kApplicationEntries{
    L"cut",
    L"copy",
    L"paste",
    L"pasteAndMatchStyle",
    L"pasteAsPlainText",
    L"selectAll",
    L"undo",
    L"redo",
    L"emoji",
    L"spellCheck",
    L"copyImage",
    L"copyImageLocation",
    L"copyLinkLocation",
    L"copyLinkToHighlight",
};

// The name arrives in task-allocator memory that the caller owns, so it is copied and then freed.
// A failure gives an empty name, which matches no entry of the list, so the item goes.
std::wstring name_of(ICoreWebView2ContextMenuItem& item) {
    LPWSTR name = nullptr;
    if (FAILED(item.get_Name(&name)) || name == nullptr) {
        return {};
    }
    std::wstring text(name);
    CoTaskMemFree(name);
    return text;
}

// An item whose kind cannot be read counts as a plain command and is judged by its name.
COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_of(ICoreWebView2ContextMenuItem& item) {
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    item.get_Kind(&kind);
    return kind;
}

// A failed count reads as 0, which ends the loops that use it and makes the menu look empty.
UINT32 count_of(ICoreWebView2ContextMenuItemCollection& items) {
    UINT32 count = 0;
    if (FAILED(items.get_Count(&count))) {
        return 0;
    }
    return count;
}

ComPtr<ICoreWebView2ContextMenuItem> item_at(ICoreWebView2ContextMenuItemCollection& items, UINT32 index) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    items.GetValueAtIndex(index, item.put());
    return item;
}

// Leaves single separators between entries only. For separator, copy, separator, separator, paste,
// separator the loop drops the first and the second of the doubled pair, and the step after it
// drops the last.
void tidy_separators(ICoreWebView2ContextMenuItemCollection& items) {
    bool last_was_separator = true;  // a separator first in the menu goes too
    for (UINT32 i = 0; i < count_of(items);) {
        auto item = item_at(items, i);
        const bool separator = item && kind_of(*item.get()) == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
        // After a removal the next item moves to this index, so the index stays. If the removal
        // fails the index moves on, or the loop would never end.
        if (separator && last_was_separator && SUCCEEDED(items.RemoveValueAtIndex(i))) {
            continue;
        }
        last_was_separator = separator;
        ++i;
    }
    // At most one separator can be left at the end, as the loop has already removed doubled ones.
    if (const UINT32 count = count_of(items); count > 0) {
        auto last = item_at(items, count - 1);
        if (last && kind_of(*last.get()) == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) {
            items.RemoveValueAtIndex(count - 1);
        }
    }
}

// Lists the top level only: a submenu appears by its own name, without its children.
std::string names_of(ICoreWebView2ContextMenuItemCollection& items) {
    std::string names;
    for (UINT32 i = 0; i < count_of(items); ++i) {
        auto item = item_at(items, i);
        if (!item || kind_of(*item.get()) == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) {
            continue;
        }
        names += names.empty() ? "" : ", ";
        names += utf8_text(name_of(*item.get()));
    }
    return names;
}

}  // namespace

// The comparison is exact and case-sensitive, so an entry whose name is new to the list is
// dropped, not let through.
bool is_application_menu_entry(std::wstring_view name, bool developer_tools) {
    if (developer_tools && name == L"inspectElement") {
        return true;
    }
    for (const auto entry : kApplicationEntries) {
        if (name == entry) {
            return true;
        }
    }
    return false;
}

// For back, separator, copy, separator, reload the loop leaves separator, copy, separator, and
// tidying leaves copy alone. The count is read afresh on each pass because removals shrink the
// collection.
void keep_application_entries(ICoreWebView2ContextMenuItemCollection& items, bool developer_tools) {
    for (UINT32 i = 0; i < count_of(items);) {
        auto item = item_at(items, i);
        bool stays = false;
        if (item) {
            const auto kind = kind_of(*item.get());
            // Separators stay for now, since which of them are superfluous is known only once the
            // entries are gone. A submenu must be on the list by its own name before its children
            // are looked at; otherwise it goes whole.
            stays = kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR ||
                    is_application_menu_entry(name_of(*item.get()), developer_tools);
            ComPtr<ICoreWebView2ContextMenuItemCollection> children;
            if (stays && kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU &&
                SUCCEEDED(item->get_Children(children.put())) && children) {
                keep_application_entries(*children.get(), developer_tools);
                // Counted after the recursive call, which has already tidied the submenu, so one
                // that held nothing but separators is empty too.
                stays = count_of(*children.get()) > 0;
            }
        }
        if (!stays && SUCCEEDED(items.RemoveValueAtIndex(i))) {
            continue;
        }
        ++i;
    }
    tidy_separators(items);
}

void keep_application_context_menu(ICoreWebView2& web_view, bool developer_tools, platform::Log& log) {
    auto with_menus = ComPtr<ICoreWebView2>::share(&web_view).query<ICoreWebView2_11>();
    if (!with_menus) {
        return;  // a runtime without the event keeps its own menu (every supported runtime has it)
    }
    EventRegistrationToken token{};
    // The handler holds the log by reference, so the log must outlive the web view's use of it;
    // the developer tools flag is copied.
    with_menus->add_ContextMenuRequested(
        make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
            [developer_tools, &log](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* arguments) {
                ComPtr<ICoreWebView2ContextMenuItemCollection> items;
                if (arguments == nullptr || FAILED(arguments->get_MenuItems(items.put())) || !items) {
                    return S_OK;
                }
                keep_application_entries(*items.get(), developer_tools);
                // Separators alone cannot keep a menu alive: reload, separator, print ends up with
                // no items and comes here.
                if (count_of(*items.get()) == 0) {
                    // Handled with no command chosen: the engine shows no menu at all.
                    arguments->put_Handled(TRUE);
                    log.debug("a context menu with no entry left is not shown");
                    return S_OK;
                }
                log.debug("the context menu shows: " + names_of(*items.get()));
                return S_OK;
            })
            .get(),
        &token);
}

}  // namespace kestrune::win32
