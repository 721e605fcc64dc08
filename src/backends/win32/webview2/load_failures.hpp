#pragma once
// What the failure page says for a top-level load that WebView2 reports failed.

#include <optional>

#include "app/load_failure_page.hpp"
#include "backends/win32/webview2/webview2_api.hpp"

namespace kestrune::win32 {

// nullopt for a load that was cancelled or replaced: nobody waits for it any more, so nothing is shown.
std::optional<app::LoadFailure> load_failure_of(COREWEBVIEW2_WEB_ERROR_STATUS status);

}  // namespace kestrune::win32
