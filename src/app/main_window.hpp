#pragma once
// The main window as portable data: its label, title, sizes and start page. A backend turns the description
// into a real window through its platform::WindowBuilder.

#include <expected>
#include <string>
#include <string_view>

#include "app/identity.hpp"
#include "platform/window_builder.hpp"
#include "url/url.hpp"

namespace kestrune::app {

using platform::kMainWindowLabel;
inline constexpr std::string_view kStartPagePath = "/kestrune";
inline constexpr platform::Size kMainWindowInnerSize{1280, 860};
inline constexpr platform::Size kMainWindowMinimumSize{900, 600};

// "https://<service host>/kestrune", with ":<port>" when the service port is not the https default.
std::string start_page_address(const Identity& identity);

// The main window's settings; the start page is parsed anew on every call.
std::expected<platform::WindowDescription, std::string> main_window_description(const Identity& identity);

}  // namespace kestrune::app
