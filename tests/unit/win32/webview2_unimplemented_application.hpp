/*
 * Provides the ChainObject template, which lets a fake COM object be found under the ids of the
 * older interfaces its newest one inherits, and stub base classes for settings, context menus,
 * permissions, downloads, authentication, certificates, accelerator keys and navigation arguments.
 * A fake derives from one of these classes, overrides the methods a test needs and inherits
 * failing bodies for the rest, so it can be instantiated. A query goes to ChainObject first and,
 * if no listed id matches, on to ComObject. The stubs keep no state and touch none of their
 * arguments.
 */
#pragma once
// Every method of the newer SDK interfaces that the scripted engine's application-side fakes implement,
// answering E_NOTIMPL (listed from WebView2.h), and the QueryInterface of an interface chain: an object of
// ICoreWebView2Settings6 answers for ICoreWebView2Settings to Settings5 too, as the runtime's objects do.

#include "backends/win32/com_object.hpp"
#include "backends/win32/webview2/webview2_api.hpp"

namespace kestrune::win32::fakes {

// A COM object of the interface `Most`, which inherits the `Chain` interfaces one from the next.
template <class Most, class... Chain>
class ChainObject : public ComObject<Most> {
  public:
    // The fold compares iid with the id of each listed interface and stops at the first match.
    // Because the listed interfaces are bases of Most in a single line of inheritance, one pointer
    // to Most serves for them all. Asking UnimplementedSettings for ICoreWebView2Settings3, for
    // example, matches the third entry and yields its ICoreWebView2Settings6 pointer. The null
    // test comes first because the branch writes through object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object != nullptr && (IsEqualIID(iid, __uuidof(Chain)) || ...)) {
            *object = static_cast<Most*>(this);
            // The caller owns the returned pointer and will release it, so the count has to go up
            // first; without this the object could be destroyed while still in use. The this-> is
            // needed because AddRef comes from a base that depends on Most, where unqualified
            // lookup does not search.
            this->AddRef();
            return S_OK;
        }
        // Receives what the list does not match: the id of Most itself, IUnknown, unrelated ids
        // and a null object. With an empty Chain the fold is false, so every query ends up here.
        // The qualified name calls the base version directly; an unqualified call would come back
        // to this method and recurse without end.
        return ComObject<Most>::QueryInterface(iid, object);
    }
};

// Interfaces named after the first must be its bases. The cast in ChainObject does not check this,
// so a foreign entry would compile and then hand callers a pointer with the wrong vtable. Moving
// to a newer settings version means naming it first and adding ICoreWebView2Settings6 to the list,
// so that queries for version 6 still match.
class UnimplementedSettings
    : public ChainObject<ICoreWebView2Settings6, ICoreWebView2Settings, ICoreWebView2Settings2,
                         ICoreWebView2Settings3, ICoreWebView2Settings4, ICoreWebView2Settings5> {
  public:
    // The flags have no memory behind them: a put is refused and a get leaves the BOOL unchanged.
    // A fake that checks how the view was configured has to override the setters and record their
    // values.
    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) override { return E_NOTIMPL; }
    // ICoreWebView2Settings2 consists of this pair. The getter's string is freed by the caller,
    // while the setter's string stays the caller's property and has to be copied by an override
    // that keeps it.
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR) override { return E_NOTIMPL; }
    // ICoreWebView2Settings3 adds this pair, and version 4 the two pairs that follow. The chain
    // makes a query for these versions succeed, so a failure appears at the accessor and not at
    // QueryInterface, which is a different path in code that probes for the feature.
    HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL) override { return E_NOTIMPL; }
    // Pinch zoom comes from ICoreWebView2Settings5 and swipe navigation, below, from
    // ICoreWebView2Settings6. Pinch zoom is separate from put_IsZoomControlEnabled above, so a
    // fake that verifies both kinds of zoom has to record both setters.
    HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL) override { return E_NOTIMPL; }
};

// Names no older interface, so the chain is empty and queries are answered by ComObject alone.
class UnimplementedContextMenuItem : public ChainObject<ICoreWebView2ContextMenuItem> {
  public:
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Label(LPWSTR*) override { return E_NOTIMPL; }
    // A handler chooses an item by passing this id to put_SelectedCommandId, so a fake menu has to
    // give its items distinct ids; if two shared id 5, a test could not tell which was chosen.
    HRESULT STDMETHODCALLTYPE get_CommandId(INT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ShortcutKeyDescription(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Icon(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsEnabled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsChecked(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsChecked(BOOL*) override { return E_NOTIMPL; }
    // Submenus nest through this collection, so an override has to agree with get_Kind: an item
    // that offers children should report the submenu kind.
    HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection**) override {
        return E_NOTIMPL;
    }
    // The choice of a custom item is reported to a handler registered on the item itself, not on
    // the web view, so a fake has to store a handler for each item.
    HRESULT STDMETHODCALLTYPE add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler*,
                                                     EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_CustomItemSelected(EventRegistrationToken) override { return E_NOTIMPL; }
};

class UnimplementedContextMenuItemCollection : public ChainObject<ICoreWebView2ContextMenuItemCollection> {
  public:
    HRESULT STDMETHODCALLTYPE get_Count(UINT32*) override { return E_NOTIMPL; }
    // Indexes start at zero, so with a count of 3 the valid ones are 0 to 2. An override has to
    // add a reference to the item it returns and should fail for an index outside that range.
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32, ICoreWebView2ContextMenuItem**) override {
        return E_NOTIMPL;
    }
    // Removal moves later items down: once index 1 of 3 is removed, the former item 2 is found at
    // index 1 and the count is 2. A fake has to reproduce this for code that removes items in a
    // loop.
    HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32, ICoreWebView2ContextMenuItem*) override {
        return E_NOTIMPL;
    }
};

// Joins the menu stubs: the handler reads the collection from here, edits it in place or reports a
// choice, and the fake that raised the event inspects the result afterwards.
class UnimplementedContextMenuRequestedEventArgs
    : public ChainObject<ICoreWebView2ContextMenuRequestedEventArgs> {
  public:
    HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Location(POINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_SelectedCommandId(INT32) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SelectedCommandId(INT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
};

// The chain lists versions 1 and 2, so a handler that is invoked with the first version can query
// its way to either later one.
class UnimplementedPermissionRequestedEventArgs
    : public ChainObject<ICoreWebView2PermissionRequestedEventArgs3,
                         ICoreWebView2PermissionRequestedEventArgs,
                         ICoreWebView2PermissionRequestedEventArgs2> {
  public:
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
    // The state is both input and answer. An override has to report the initial state until the
    // handler calls put_State, and the fake reads the final value once Invoke has returned or the
    // deferral is completed.
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    // Version 2 adds the handled flag and version 3 the profile flag below it.
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL) override { return E_NOTIMPL; }
};

class UnimplementedDownloadStartingEventArgs : public ChainObject<ICoreWebView2DownloadStartingEventArgs> {
  public:
    // Leads to the download itself, while the remaining methods carry the decision about it:
    // cancel, target path and whether the default dialog is suppressed.
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR*) override { return E_NOTIMPL; }
    // The download operation has a get_ResultFilePath of its own with no link to this one, so a
    // fake that accepts a new path here must make both report it.
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
};

class UnimplementedDownloadOperation : public ChainObject<ICoreWebView2DownloadOperation> {
  public:
    // The changed events pass no value to their handlers, which read it from the operation
    // instead. A fake must therefore update the byte count, end time or state before it invokes
    // the matching handler.
    HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler*,
                                                       EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(ICoreWebView2EstimatedEndTimeChangedEventHandler*,
                                                          EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler*,
                                               EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR*) override { return E_NOTIMPL; }
    // A size the server does not announce is reported as -1, so a test of progress display should
    // cover that value as well as a positive total.
    HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE*) override { return E_NOTIMPL; }
    // Has meaning together with get_State: an override that reports a reason should report the
    // interrupted state too.
    HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON*) override {
        return E_NOTIMPL;
    }
    // Takes no completion handler, so the effect of a cancel, pause or resume shows through the
    // state; an override has to change it and raise StateChanged.
    HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Pause() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanResume(BOOL*) override { return E_NOTIMPL; }
};

class UnimplementedBasicAuthenticationRequestedEventArgs
    : public ChainObject<ICoreWebView2BasicAuthenticationRequestedEventArgs> {
  public:
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Challenge(LPWSTR*) override { return E_NOTIMPL; }
    // Credentials are not set on these arguments but on the response object returned here, so a
    // fake that checks the user name and password needs an object for
    // ICoreWebView2BasicAuthenticationResponse that records them.
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2BasicAuthenticationResponse**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
};

class UnimplementedClientCertificateRequestedEventArgs
    : public ChainObject<ICoreWebView2ClientCertificateRequestedEventArgs> {
  public:
    HRESULT STDMETHODCALLTYPE get_Host(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Port(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsProxy(BOOL*) override { return E_NOTIMPL; }
    // This collection holds strings, whereas the one below holds certificate objects, from which
    // the handler picks one for put_SelectedCertificate.
    HRESULT STDMETHODCALLTYPE get_AllowedCertificateAuthorities(ICoreWebView2StringCollection**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    get_MutuallyTrustedCertificates(ICoreWebView2ClientCertificateCollection**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_SelectedCertificate(ICoreWebView2ClientCertificate**) override {
        return E_NOTIMPL;
    }
    // A borrowed pointer: an override that keeps the chosen certificate must add a reference.
    // Selecting one is separate from put_Handled, so a test has to record both calls to see the
    // complete answer.
    HRESULT STDMETHODCALLTYPE put_SelectedCertificate(ICoreWebView2ClientCertificate*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
};

// Version 2 is named first and version 1 forms the chain, so the same object serves handlers that
// know one or the other.
class UnimplementedAcceleratorKeyPressedEventArgs
    : public ChainObject<ICoreWebView2AcceleratorKeyPressedEventArgs2,
                         ICoreWebView2AcceleratorKeyPressedEventArgs> {
  public:
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT*) override { return E_NOTIMPL; }
    // Carries the packed LPARAM of the key message, which get_PhysicalKeyStatus returns split into
    // fields, so overrides of the two must agree. For example, 0x001E0001 holds repeat count 1 in
    // the low 16 bits and scan code 30 in bits 16 to 23.
    HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return E_NOTIMPL; }
    // The pair that version 2 adds. It governs the browser's own reaction to the key, whereas
    // put_Handled says that the host has dealt with it, so a fake has to record them separately.
    HRESULT STDMETHODCALLTYPE get_IsBrowserAcceleratorKeyEnabled(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL) override { return E_NOTIMPL; }
};

// Repeats the stubs of UnimplementedNavigationStartingEventArgs and adds those of versions 2 and
// 3. The two classes are unrelated types, so an override written for one has to be repeated for
// the other.
class UnimplementedNavigationStartingEventArgs3
    : public ChainObject<ICoreWebView2NavigationStartingEventArgs3, ICoreWebView2NavigationStartingEventArgs,
                         ICoreWebView2NavigationStartingEventArgs2> {
  public:
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }
    // The frame ancestors pair is version 2, and the navigation kind after it is version 3. The
    // kind is read-only and tells a reload or a history move from a new document, so a test of
    // such a case has to script it here.
    HRESULT STDMETHODCALLTYPE get_AdditionalAllowedFrameAncestors(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AdditionalAllowedFrameAncestors(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND*) override { return E_NOTIMPL; }
};

}  // namespace kestrune::win32::fakes
