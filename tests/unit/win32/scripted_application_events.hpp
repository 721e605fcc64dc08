/*
 * Plays WebView2's side of its settings and event arguments in memory, so the glue's handlers can
 * run without an engine. An object is built with what the engine would report and handed to a
 * handler through its COM interface; the setters store the handler's answers, and plain accessors
 * such as shown, state or cancelled then tell a test what was decided. The initial field values
 * are therefore the outcome when a handler does nothing. Context menus are the one nested case:
 * MenuEntry values describe a tree that becomes MenuItem and MenuItems objects, which handlers may
 * prune in place.
 */
#pragma once
// The scripted engine's settings object and the arguments of the events that decide whether the web view
// acts as a browser or as an application's window: context menus, accelerator keys, permission requests,
// downloads and credential requests. Each follows the SDK's IDL: the defaults it documents, and what the
// engine does after the handler when the handler changed nothing (tests/unit/win32/scripted_engine.hpp
// raises them and records that).

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backends/win32/webview2/co_text.hpp"
#include "webview2_unimplemented_application.hpp"

namespace kestrune::win32::fakes {

// ---- Settings ----

// Every setting with the default the IDL gives it; `value` tells what the glue left it at.
class Settings final : public UnimplementedSettings {
  public:
    // The name is the one in the table below, such as "IsStatusBarEnabled". An unknown name throws
    // std::out_of_range, so a misspelt one in a test cannot pass for a setting that is off.
    BOOL value(const std::string& name) const { return values_.at(name); }

// Writes the getter and setter of one setting, with the name itself as the key into values_. A new
// setting needs both a line here and an entry in the table, or its getter throws from at(). The
// getter's comma expression stores the value and then yields S_OK, a form the event classes below
// use too.
#define KESTRUNE_SCRIPTED_SETTING(Name)                                           \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {                  \
        return value == nullptr ? E_POINTER : (*value = values_.at(#Name), S_OK); \
    }                                                                             \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {                   \
        values_[#Name] = value;                                                   \
        return S_OK;                                                              \
    }
    KESTRUNE_SCRIPTED_SETTING(IsScriptEnabled)
    KESTRUNE_SCRIPTED_SETTING(IsWebMessageEnabled)
    KESTRUNE_SCRIPTED_SETTING(AreDefaultScriptDialogsEnabled)
    KESTRUNE_SCRIPTED_SETTING(IsStatusBarEnabled)
    KESTRUNE_SCRIPTED_SETTING(AreDevToolsEnabled)
    KESTRUNE_SCRIPTED_SETTING(AreDefaultContextMenusEnabled)
    KESTRUNE_SCRIPTED_SETTING(AreHostObjectsAllowed)
    KESTRUNE_SCRIPTED_SETTING(IsZoomControlEnabled)
    KESTRUNE_SCRIPTED_SETTING(IsBuiltInErrorPageEnabled)
    KESTRUNE_SCRIPTED_SETTING(AreBrowserAcceleratorKeysEnabled)
    KESTRUNE_SCRIPTED_SETTING(IsPasswordAutosaveEnabled)
    KESTRUNE_SCRIPTED_SETTING(IsGeneralAutofillEnabled)
    KESTRUNE_SCRIPTED_SETTING(IsPinchZoomEnabled)
    KESTRUNE_SCRIPTED_SETTING(IsSwipeNavigationEnabled)
#undef KESTRUNE_SCRIPTED_SETTING

  private:
    // Password autosave is the only setting that starts off, so a test that expects it off cannot
    // tell by the value alone whether the glue turned it off.
    std::map<std::string, BOOL> values_{
        {"IsScriptEnabled", TRUE},
        {"IsWebMessageEnabled", TRUE},
        {"AreDefaultScriptDialogsEnabled", TRUE},
        {"IsStatusBarEnabled", TRUE},
        {"AreDevToolsEnabled", TRUE},
        {"AreDefaultContextMenusEnabled", TRUE},
        {"AreHostObjectsAllowed", TRUE},
        {"IsZoomControlEnabled", TRUE},
        {"IsBuiltInErrorPageEnabled", TRUE},
        {"AreBrowserAcceleratorKeysEnabled", TRUE},
        {"IsPasswordAutosaveEnabled", FALSE},
        {"IsGeneralAutofillEnabled", TRUE},
        {"IsPinchZoomEnabled", TRUE},
        {"IsSwipeNavigationEnabled", TRUE},
    };
};

// ---- Context menus ----

class MenuItems;

// One entry of the engine's menu: its unlocalised name and kind, and for a submenu its entries.
struct MenuEntry {
    std::wstring name;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    // Used only when the kind is a submenu; MenuItem ignores the children of any other kind. The
    // helpers below keep kind and children in step.
    std::vector<MenuEntry> children;

    static MenuEntry command(std::wstring name) {
        return {std::move(name), COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND, {}};
    }
    static MenuEntry separator() { return {L"separator", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR, {}}; }
    static MenuEntry submenu(std::wstring name, std::vector<MenuEntry> children) {
        return {std::move(name), COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU, std::move(children)};
    }
};

// The constructor and get_Children are only declared here because their bodies need the complete
// MenuItems, which in turn holds MenuItem objects.
class MenuItem final : public UnimplementedContextMenuItem {
  public:
    explicit MenuItem(const MenuEntry& entry);
    // WebView2 callers free the strings they are given, so each call hands out a new copy and
    // never the member's own buffer.
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override {
        return (*value = co_text_copy(name_), S_OK);
    }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) override {
        return (*value = kind_, S_OK);
    }
    HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection** value) override;

    const std::wstring& name() const { return name_; }
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind() const { return kind_; }
    // Borrowed, not an added reference; null for anything but a submenu.
    MenuItems* children() const { return children_.get(); }

  private:
    std::wstring name_;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_;
    ComPtr<MenuItems> children_;  // a submenu's only
};

class MenuItems final : public UnimplementedContextMenuItemCollection {
  public:
    // Builds the whole tree: a MenuItem made from a submenu entry constructs a MenuItems for its
    // children in turn. The entries are copied, so the description need not outlive the menu.
    explicit MenuItems(const std::vector<MenuEntry>& entries) {
        for (const auto& entry : entries) {
            items_.push_back(make_com<MenuItem>(entry));
        }
    }
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override {
        return (*value = static_cast<UINT32>(items_.size()), S_OK);
    }
    // Copying the ComPtr adds a reference and detach passes that one to the caller, so the menu
    // keeps its own. Detaching the stored pointer itself would empty the slot. The other getters
    // that return objects do the same.
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** value) override {
        if (index >= items_.size()) {
            return E_INVALIDARG;
        }
        *value = ComPtr<MenuItem>(items_[index]).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
        if (index >= items_.size()) {
            return E_INVALIDARG;
        }
        // Later entries move down by one: after index 1 of three is removed, the former index 2 is
        // found at 1. A handler that removes while counting upwards would skip entries, so it has
        // to count down or stay at the same index.
        items_.erase(items_.begin() + index);
        return S_OK;
    }

    // The names left, a submenu's entries after it in brackets: what the engine shows.
    std::vector<std::wstring> shown() const {
        // A command "copy" followed by a submenu "more" holding "print" gives copy, more, [,
        // print, ]. A submenu whose entries were all removed still shows its name and an empty
        // pair of brackets.
        std::vector<std::wstring> names;
        for (const auto& item : items_) {
            names.push_back(item->name());
            if (item->children() != nullptr) {
                names.push_back(L"[");
                for (auto& child : item->children()->shown()) {
                    // shown() returned a fresh vector, so moving the names out of it leaves the
                    // menu unchanged.
                    names.push_back(std::move(child));
                }
                names.push_back(L"]");
            }
        }
        return names;
    }

  private:
    std::vector<ComPtr<MenuItem>> items_;
};

inline MenuItem::MenuItem(const MenuEntry& entry) : name_(entry.name), kind_(entry.kind) {
    if (kind_ == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
        // A submenu gets a collection even when it has no entries, so a null children_ means "not
        // a submenu" and never "an empty one".
        children_ = make_com<MenuItems>(entry.children);
    }
}

inline HRESULT STDMETHODCALLTYPE MenuItem::get_Children(ICoreWebView2ContextMenuItemCollection** value) {
    // The IDL: the children of a submenu; any other kind has none.
    *value = children_ ? ComPtr<MenuItems>(children_).detach() : nullptr;
    // The out pointer was set to null first, so a caller that ignores the failure code still finds
    // no stale pointer.
    return children_ ? S_OK : E_NOINTERFACE;
}

class ContextMenuRequested final : public UnimplementedContextMenuRequestedEventArgs {
  public:
    explicit ContextMenuRequested(const std::vector<MenuEntry>& entries)
        : items_(make_com<MenuItems>(entries)) {}
    // The handler receives the very collection this event keeps, not a copy, so entries it removes
    // are gone from shown() afterwards.
    HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override {
        *value = ComPtr<MenuItems>(items_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_SelectedCommandId(INT32 value) override {
        return (selected_ = value, S_OK);
    }
    HRESULT STDMETHODCALLTYPE get_SelectedCommandId(INT32* value) override {
        return (*value = selected_, S_OK);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return (handled_ = value, S_OK); }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return (*value = handled_, S_OK); }

    // What the engine shows after the handler: nothing when handled, else the entries left.
    std::optional<std::vector<std::wstring>> shown() const {
        // Handled wins over whatever was removed. No value means that the engine shows no menu of
        // its own, while an empty list means that the handler removed every entry but left the
        // menu to the engine.
        if (handled_) {
            return std::nullopt;
        }
        return items_->shown();
    }
    INT32 selected() const { return selected_; }

  private:
    ComPtr<MenuItems> items_;
    // Stays at -1 until the handler puts a command id, which lets a test see whether one was
    // chosen.
    INT32 selected_ = -1;
    BOOL handled_ = FALSE;
};

// ---- Accelerator keys ----

class AcceleratorKeyPressed final : public UnimplementedAcceleratorKeyPressedEventArgs {
  public:
    // The per-key setting starts from AreBrowserAcceleratorKeysEnabled, as the IDL says.
    AcceleratorKeyPressed(UINT key, BOOL browser_keys) : key_(key), browser_key_(browser_keys) {}
    // Only key-down presses are played, so a handler that filters on the kind never sees a key-up
    // or a system key from this class.
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) override {
        return (*value = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, S_OK);
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* value) override { return (*value = key_, S_OK); }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return (*value = handled_, S_OK); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return (handled_ = value, S_OK); }
    HRESULT STDMETHODCALLTYPE get_IsBrowserAcceleratorKeyEnabled(BOOL* value) override {
        return (*value = browser_key_, S_OK);
    }
    // Independent of Handled: putting one leaves the other as it was, so a test can tell a key
    // merely withheld from the browser from one the handler took for itself.
    HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL value) override {
        return (browser_key_ = value, S_OK);
    }
    bool handled() const { return handled_ != FALSE; }
    bool browser_key_enabled() const { return browser_key_ != FALSE; }

  private:
    UINT key_;
    BOOL browser_key_;
    BOOL handled_ = FALSE;
};

// ---- Permissions ----

class PermissionRequested final : public UnimplementedPermissionRequestedEventArgs {
  public:
    PermissionRequested(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind)
        : uri_(std::move(uri)), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override { return (*value = co_text_copy(uri_), S_OK); }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) override {
        return (*value = kind_, S_OK);
    }
    // Each request claims a user gesture, so a refusal seen in a test cannot be due to a missing
    // one.
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return (*value = TRUE, S_OK); }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* value) override {
        return (*value = state_, S_OK);
    }
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
        return (state_ = value, S_OK);
    }
    // No plain accessor mirrors this flag, so a test that needs it has to read it through the
    // interface.
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return (*value = handled_, S_OK); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return (handled_ = value, S_OK); }
    HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* value) override { return (*value = saves_, S_OK); }
    HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override { return (saves_ = value, S_OK); }

    // Still the default state when the handler left the request alone, which is neither allowed
    // nor denied.
    COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }
    bool saves_in_profile() const { return saves_ != FALSE; }

  private:
    std::wstring uri_;
    COREWEBVIEW2_PERMISSION_KIND kind_;
    COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;  // the engine prompts
    BOOL handled_ = FALSE;
    // The engine remembers a decision in the profile unless the handler turns this off; a
    // remembered one would spare later requests from reaching the handler.
    BOOL saves_ = TRUE;
};

// ---- Downloads ----

class DownloadOperation final : public UnimplementedDownloadOperation {
  public:
    explicit DownloadOperation(std::wstring uri) : uri_(std::move(uri)) {}
    // The address is all this class answers itself; the other members are left to the base class.
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override { return (*value = co_text_copy(uri_), S_OK); }

  private:
    std::wstring uri_;
};

class DownloadStarting final : public UnimplementedDownloadStartingEventArgs {
  public:
    // The operation is made once with the event, so repeated get_DownloadOperation calls return
    // the same object, each with a reference of its own for the caller to release.
    explicit DownloadStarting(std::wstring uri) : download_(make_com<DownloadOperation>(std::move(uri))) {}
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** value) override {
        *value = ComPtr<DownloadOperation>(download_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return (*value = cancel_, S_OK); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return (cancel_ = value, S_OK); }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return (*value = handled_, S_OK); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return (handled_ = value, S_OK); }
    // Cancelling stops the download, while Handled only hides the engine's own download display.
    // With both left off, the download goes ahead and is shown.
    bool cancelled() const { return cancel_ != FALSE; }
    bool handled() const { return handled_ != FALSE; }

  private:
    ComPtr<DownloadOperation> download_;
    BOOL cancel_ = FALSE;
    BOOL handled_ = FALSE;
};

// ---- Credentials ----

class BasicAuthenticationRequested final : public UnimplementedBasicAuthenticationRequestedEventArgs {
  public:
    explicit BasicAuthenticationRequested(std::wstring uri) : uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override { return (*value = co_text_copy(uri_), S_OK); }
    // The challenge is the same whatever address the event was built with, so a test can vary only
    // the address.
    HRESULT STDMETHODCALLTYPE get_Challenge(LPWSTR* value) override {
        return (*value = co_text_copy(L"Basic realm=\"staging\""), S_OK);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return (*value = cancel_, S_OK); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return (cancel_ = value, S_OK); }
    // False means the request is still open, in which case the engine would ask the user to sign
    // in.
    bool cancelled() const { return cancel_ != FALSE; }

  private:
    std::wstring uri_;
    BOOL cancel_ = FALSE;
};

// Takes no arguments: each request names the same host on port 443, reached directly and not
// through a proxy, so only the handler's answer varies.
class ClientCertificateRequested final : public UnimplementedClientCertificateRequestedEventArgs {
  public:
    HRESULT STDMETHODCALLTYPE get_Host(LPWSTR* value) override {
        return (*value = co_text_copy(L"farrowdeck.com"), S_OK);
    }
    HRESULT STDMETHODCALLTYPE get_Port(int* value) override { return (*value = 443, S_OK); }
    HRESULT STDMETHODCALLTYPE get_IsProxy(BOOL* value) override { return (*value = FALSE, S_OK); }
    // Gives null even after a certificate was put, because the setter remembers only that there
    // was one.
    HRESULT STDMETHODCALLTYPE get_SelectedCertificate(ICoreWebView2ClientCertificate** value) override {
        return (*value = nullptr, S_OK);
    }
    HRESULT STDMETHODCALLTYPE put_SelectedCertificate(ICoreWebView2ClientCertificate* value) override {
        // Putting null counts as choosing none and undoes an earlier choice. No reference is
        // taken, so the caller's certificate is not kept alive.
        selected_ = value != nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return (*value = cancel_, S_OK); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override { return (cancel_ = value, S_OK); }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override { return (*value = handled_, S_OK); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override { return (handled_ = value, S_OK); }
    // The IDL: neither handled nor cancelled shows the engine's certificate dialog.
    bool dialog_shown() const { return handled_ == FALSE && cancel_ == FALSE; }
    // True when the handler settled the request and let it go on with no certificate. Handled
    // alone gives true here and no dialog; adding Cancel turns this false as well, because the
    // request is then dropped; Handled with a certificate put is also false.
    bool answered_without_certificate() const { return handled_ != FALSE && cancel_ == FALSE && !selected_; }

  private:
    bool selected_ = false;
    BOOL cancel_ = FALSE;
    BOOL handled_ = FALSE;
};

}  // namespace kestrune::win32::fakes
