#pragma once
// The engine settings that make the web view an application's window rather than a browser's.

#include "backends/win32/webview2/webview2_api.hpp"

namespace kestrune::win32 {

// No browser keys (reload, find, print, zoom, history, developer tools, caret browsing), no zoom by
// Ctrl and the wheel or by pinching, no history by swiping, no form autofill; the developer tools only
// when the build asks for them. Each setting of a newer interface is set where the runtime has it.
void apply_application_settings(ICoreWebView2Settings& settings, bool developer_tools);

}  // namespace kestrune::win32
