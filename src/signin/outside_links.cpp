/*
 * Decides from a target's parsed URL whether it loads in the window, goes to the system opener or
 * is refused. Each rule parses the text itself and treats text that does not parse as a refusal.
 * Only open_external reports why it refused; the navigation rules answer with a plain bool.
 */
#include "signin/outside_links.hpp"

#include <optional>
#include <string>

namespace kestrune::signin {

namespace {

// https on a service host with a path that begins "/~oauth": the service's sign-in pages.
bool is_signin_page(const url::Url& target, const bridge::TrustedHosts& hosts) {
    const auto& host = target.serialized_host();
    return target.scheme() == "https" && host && hosts.contains(*host) &&
           target.path().starts_with(kSignInPathPrefix);
}

}  // namespace

bool is_outside_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bridge::CommandOutcome open_external(platform::Opener& opener, std::string_view url) {
    const auto link = url::Url::parse(url);
    if (!link) {
        return base::fail(std::string(kInvalidLink));
    }
    if (!is_outside_scheme(link->scheme())) {
        return base::fail(std::string(kUnsupportedLink));
    }
    // The opener gets the parser's serialized form, not the caller's raw text.
    if (auto opened = opener.open_link(link->href()); !opened) {
        return base::fail(std::move(opened.error()));
    }
    return nlohmann::json(nullptr);
}

bool stays_in_window(std::string_view target, const bridge::TrustedHosts& hosts) {
    const auto link = url::Url::parse(target);
    return link && (bridge::is_trusted_page(*link, hosts) || is_signin_page(*link, hosts));
}

bool allow_navigation(std::string_view target, const bridge::TrustedHosts& hosts, platform::Opener& opener) {
    const auto link = url::Url::parse(target);
    if (!link) {
        return false;
    }
    // Tested before the outside schemes: a sign-in page is https too, so the other order would
    // send it to the browser.
    if (bridge::is_trusted_page(*link, hosts) || is_signin_page(*link, hosts)) {
        return true;
    }
    if (is_outside_scheme(link->scheme())) {
        // The window keeps its page; the link goes to the browser or mail program instead.
        (void)opener.open_link(link->href());
    }
    return false;
}

bool allow_frame_navigation(std::string_view target) {
    const auto link = url::Url::parse(target);
    // Unlike the outside schemes, mailto is left out, because it is no document a frame could
    // load.
    return link && (link->scheme() == "http" || link->scheme() == "https");
}

bool may_start_before_placed(std::string_view target) {
    const auto link = url::Url::parse(target);
    return link && is_outside_scheme(link->scheme());
}

}  // namespace kestrune::signin
