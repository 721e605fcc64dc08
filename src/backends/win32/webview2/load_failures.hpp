#pragma once
// What the failure page says for a top-level load that WebView2 reports failed.

#include <optional>

#include "app/load_failure_page.hpp"
#include "backends/win32/webview2/webview2_api.hpp"

namespace kestrune::win32 {

// What the failure page says for a load that never reached the service. nullopt, so the page is kept as it
// is, for a load that got an HTTP answer (`http_status` not 0: the service's own 4xx or 5xx page, or a load
// the page stopped with window.stop()), for one that was cancelled or replaced (nobody waits for it any
// more), and for one that waits for the user's credentials.
std::optional<app::LoadFailure> load_failure_of(COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status);

}  // namespace kestrune::win32
