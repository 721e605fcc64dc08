#pragma once
// The Windows application's run: COM on the main thread, the WebView2 runtime, then the application.

#include <expected>
#include <string>

namespace kestrune::win32 {

// The exit status, or the text of the failure that ended the start.
std::expected<int, std::string> run_desktop_app();

}  // namespace kestrune::win32
