#pragma once
// Puts every navigation of a web view's page through the window's navigation rule, and opens no new windows.

#include <string>

#include <webkit2/webkit2.h>

#include "app/main_window.hpp"

namespace kestrune::gtk {

// WebKitGTK asks the same navigation question for the top-level page and for frames inside it and does not
// say which is which, and once it is told to go ahead with a navigation of the top level it stops every load
// of the current document, the page's command calls included, even if the response is dropped later. So
// every navigation is placed before it starts. A script in a world of its own, in every frame, announces the
// navigations each document starts: the top document's navigation API, the user's clicks and submissions
// there (trusted events only, taken back when the page cancels them), a frame element given an address, a
// link or form naming a frame, a frame's own navigation API. A navigation the top document announced meets
// `top_level` (a refused web or mail link goes to the opener before the window has requested anything);
// a redirect of a load under way meets `before_placed` and then, at its response, `top_level` or `frame`; a
// target that would stay in the window whoever navigates goes; one neither rule could let happen or hand out
// is refused; a web or mail address that a frame claims (at once or within a short wait) meets `frame`, and
// one nobody claims is taken for a navigation of the top level that nobody on the page started (a frame of
// another origin moving the top level, a page script's mail link): with the user's action it meets
// `top_level`, without one `top_level_unprompted`, which opens nothing. A frame's failures are not reported,
// so a frame can never reach the opener. A request to open a new window (target "_blank", window.open) is
// refused and opens nothing.
void attach_navigation_rule(WebKitWebView* web_view, platform::NavigationRule rule);

// Loads one of the application's own local pages (the failure page) in a web view with a navigation rule:
// that one load, of exactly that address, is let through; the page itself cannot navigate there.
void load_own_page(WebKitWebView* web_view, const std::string& address);

}  // namespace kestrune::gtk
