#pragma once
// Links that leave the application: open_external, and the main window's navigation rule, which keeps the
// window on the service's KESTRUNE and sign-in pages and sends other web and mail links to the system opener.

#include <string_view>

#include "bridge/command_table.hpp"
#include "bridge/trusted_pages.hpp"
#include "platform/platform.hpp"
#include "url/url.hpp"

namespace kestrune::signin {

inline constexpr std::string_view kInvalidLink = "Invalid link";
inline constexpr std::string_view kUnsupportedLink = "Unsupported link";
inline constexpr std::string_view kSignInPathPrefix = "/~oauth";

// "http", "https" or "mailto": the only schemes handed to the system opener.
bool is_outside_scheme(std::string_view scheme);

// The command's work after the page check: the text must be an absolute URL ("Invalid link") of an outside
// scheme ("Unsupported link"); the opener gets its normalised form and its failure text is passed on.
// Replies null.
bridge::CommandOutcome open_external(platform::Opener& opener, std::string_view url);

// For every top-level navigation of the main window: true lets it happen. Trusted pages and https sign-in
// pages ("/~oauth…") on a service host stay in the window; every other http, https or mailto target is
// refused and handed to the opener (a failure is ignored); any other target is refused and opens nothing.
bool allow_navigation(std::string_view target, const bridge::TrustedHosts& hosts, platform::Opener& opener);

// The top-level rule without the hand-over: true for the targets that stay in the window (trusted pages,
// https sign-in pages on a service host); anything else is refused and opens nothing. For a navigation of
// the top level that no user action started and that the page's top document did not start either: a frame
// of another origin moving the top level, which a browser blocks ("frame busting").
bool stays_in_window(std::string_view target, const bridge::TrustedHosts& hosts);

// For a navigation inside a frame of the main window's page: an http or https document may load there (a
// frame of another origin gets no command through, and the page script runs at the top level only); any
// other target is refused. A frame never hands anything to the opener.
bool allow_frame_navigation(std::string_view target);

// For a navigation that the web engine cannot yet place at the top level or in a frame: true for the
// targets that either rule may let happen or hand to the opener (http, https, mailto), which may start so
// that the right rule is applied once the engine knows; false for every other target, which both rules
// refuse without opening anything.
bool may_start_before_placed(std::string_view target);

}  // namespace kestrune::signin
