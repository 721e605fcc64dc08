#pragma once
// Sign-in links of the application's own scheme, "kestrune://auth?code=<43-character code>": the listener
// for the deep-link facility and the handler that stores the code and tells the page. Main thread.

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "platform/window_builder.hpp"
#include "signin/pending_auth.hpp"
#include "url/url.hpp"

namespace kestrune::signin {

inline constexpr std::string_view kSignInScheme = "kestrune";
inline constexpr std::string_view kSignInHost = "auth";
inline constexpr std::string_view kCodeName = "code";
inline constexpr std::string_view kSignInEventScript =
    "window.dispatchEvent(new Event('kestrune-desktop-auth'))";

// The code carried by a sign-in link: scheme "kestrune", host exactly "auth" (letter case kept), and the
// first form pair of the query named "code" holding a sign-in code. Anything else gives nullopt; a later
// "code" pair is never looked at.
std::optional<SignInCode> signin_code_of(const url::Url& link);

// Stores the link's code, then brings the window "main" forward and sends its page the event
// "kestrune-desktop-auth" (un-minimise, show, focus, event; each failure ignored). A link that does not
// qualify is ignored silently; with no main window yet the code simply waits for the page.
void handle_signin_link(const url::Url& link, PendingAuth& pending, platform::Shell& shell);

// One notification of the deep-link facility: when every element is an absolute URL, each link goes to the
// handler in order; otherwise the whole notification is ignored.
void handle_signin_notification(const std::vector<std::string>& links, PendingAuth& pending,
                                platform::Shell& shell);

}  // namespace kestrune::signin
