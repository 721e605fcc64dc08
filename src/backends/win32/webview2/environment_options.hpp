#pragma once
// The options the WebView2 environment is created with: the application's custom schemes, registered at
// creation as the engine requires, and the SDK's own version as the oldest runtime it asks for.

#include <string>
#include <vector>

#include "backends/win32/com_ptr.hpp"
#include "backends/win32/webview2/webview2_api.hpp"

namespace kestrune::win32 {

struct CustomScheme {
    std::wstring name;
    bool treat_as_secure = false;
    bool has_authority = false;
    // The origins whose pages may request the scheme's addresses; empty: the scheme's own pages only.
    std::vector<std::wstring> allowed_origins;
};

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::vector<CustomScheme> schemes,
                                                                 std::wstring target_browser_version);

}  // namespace kestrune::win32
