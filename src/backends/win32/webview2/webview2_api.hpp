/*
 * Ties the WebView2 interface types listed here to their interface ids at compile time, so code
 * that knows only a type can get its id through __uuidof. One macro writes the specialisations,
 * the list applies it once per interface, and it is undefined at the end so that it does not reach
 * the files that include this one. The specialisations have to be seen before the first use of
 * __uuidof on their type, so code includes this header rather than the SDK's own. They belong to
 * the global namespace, so the header must be included outside any namespace.
 */
#pragma once
// The WebView2 SDK's declarations, as the backend includes them. The SDK defines each interface's IID as
// IID_<name>; mingw-w64's __uuidof needs a declaration per type, made here from those same IIDs for the
// interfaces the backend asks for or implements.

#include <windows.h>

#include <WebView2.h>

// Pasting builds the id's name: ICoreWebView2_2 returns IID_ICoreWebView2_2, by reference to the
// SDK's constant and not as a copy. The second specialisation gives the same id for the pointer
// type, so __uuidof works on an interface pointer as well as on the interface. A full
// specialisation is an ordinary function, not implicitly inline, so without the keyword two source
// files including this header would define it twice and fail to link.
#define KESTRUNE_WEBVIEW2_UUID(name)             \
    template <>                                  \
    inline const GUID& __mingw_uuidof<name>() {  \
        return IID_##name;                       \
    }                                            \
    template <>                                  \
    inline const GUID& __mingw_uuidof<name*>() { \
        return IID_##name;                       \
    }

// A specialisation matches its exact type and is not inherited, so each numbered version needs its
// own line: an entry for ICoreWebView2Controller does not serve a query for
// ICoreWebView2Controller4. Listing a name twice is a redefinition error, and a name the SDK
// header lacks does not compile. An entry says nothing about the installed runtime, so callers
// still handle a query that comes back empty. An interface only called through a pointer already
// held needs no line.
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2_2)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2_4)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2Controller)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2Controller4)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2Environment)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2EnvironmentOptions)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2EnvironmentOptions4)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2CustomSchemeRegistration)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2WebResourceRequest)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2WebResourceResponse)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2WebResourceRequestedEventArgs)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2HttpRequestHeaders)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2HttpResponseHeaders)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2HttpHeadersCollectionIterator)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2Deferral)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2Settings)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2NavigationStartingEventArgs)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2NavigationCompletedEventArgs)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2NavigationCompletedEventArgs2)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2ContentLoadingEventArgs)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2ProcessFailedEventArgs)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2NewWindowRequestedEventArgs)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2WebMessageReceivedEventArgs)
// What makes the web view an application's: settings, menus, keys, permissions, downloads, credentials.
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2_3)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2_5)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2_6)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2_7)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2_8)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2_9)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2_10)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2_11)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2Settings2)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2Settings3)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2Settings4)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2Settings5)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2Settings6)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2ContextMenuItem)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2ContextMenuItemCollection)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2ContextMenuRequestedEventArgs)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2AcceleratorKeyPressedEventArgs)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2AcceleratorKeyPressedEventArgs2)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2NavigationStartingEventArgs2)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2NavigationStartingEventArgs3)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2PermissionRequestedEventArgs)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2PermissionRequestedEventArgs2)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2PermissionRequestedEventArgs3)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2DownloadStartingEventArgs)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2DownloadOperation)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2BasicAuthenticationRequestedEventArgs)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2ClientCertificateRequestedEventArgs)

// The completion and event handlers the backend implements.
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2ContentLoadingEventHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2ExecuteScriptCompletedHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2NavigationCompletedEventHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2NavigationStartingEventHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2NewWindowRequestedEventHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2ProcessFailedEventHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2ScriptDialogOpeningEventHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2WebMessageReceivedEventHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2WebResourceRequestedEventHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2AcceleratorKeyPressedEventHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2BasicAuthenticationRequestedEventHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2ClientCertificateRequestedEventHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2ContextMenuRequestedEventHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2DownloadStartingEventHandler)
KESTRUNE_WEBVIEW2_UUID(ICoreWebView2PermissionRequestedEventHandler)

#undef KESTRUNE_WEBVIEW2_UUID
