#pragma once
// Puts every navigation of a web view's page through the window's navigation rule, and opens no new windows.

#include <string>

#include <webkit2/webkit2.h>

#include "app/main_window.hpp"

namespace kestrune::gtk {

// WebKitGTK asks the same navigation question for the top-level page and for frames inside it and does not
// say which is which. The top frame tells it beforehand: a script in a world of its own, in the top frame
// only, announces each link followed and each form submitted in the top document, so such a navigation
// meets `top_level` at once, and a refused web or mail link goes to the opener before the window has
// requested anything. Any other navigation first meets the rule's `before_placed` test: what neither rule
// could let happen or hand to the opener is refused at once. What may happen starts, and the engine places it
// before anything of it is shown: the response of the page's main resource meets `top_level` (refused: the
// response is dropped and the page stays), a frame's response meets `frame`, and a top-level load that fails
// before any response (a mail link, which the engine cannot show; a host that cannot be reached) meets
// `top_level` then. A frame's failures are not reported, so a frame can never reach the opener. The cost, for
// a top-level navigation that the page starts by script (a new `location`) or that a server redirects: a
// refused web link has been requested once by the window before it is handed to the browser.
// A request to open a new window (target "_blank", window.open) is refused and opens nothing.
void attach_navigation_rule(WebKitWebView* web_view, platform::NavigationRule rule);

// Loads one of the application's own local pages (the failure page) in a web view with a navigation rule:
// that one load, of exactly that address, is let through; the page itself cannot navigate there.
void load_own_page(WebKitWebView* web_view, const std::string& address);

}  // namespace kestrune::gtk
