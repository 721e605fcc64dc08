#pragma once
// Which pages the commands do their work for: the service's KESTRUNE pages over https.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_error.hpp"
#include "url/url.hpp"

namespace kestrune::platform {
class Window;
}

namespace kestrune::bridge {

// The service host and its "www." form, in that order, compared as whole texts.
struct TrustedHosts {
    std::array<std::string, 2> hosts;
    bool contains(std::string_view host) const { return host == hosts[0] || host == hosts[1]; }
};

TrustedHosts trusted_hosts(std::string_view service_host);

// https, a trusted host, and the path "/kestrune" or below "/kestrune/".
bool is_trusted_page(const url::Url& address, const TrustedHosts& hosts);

// The page check: reads the window's current address now (main thread), then applies is_trusted_page.
// "Unknown page" when there is no address or it does not parse; `denial` when the page is not trusted.
Result<void> check_page(const platform::Window& window, const TrustedHosts& hosts, std::string_view denial);

// The same check on an address already read (nullopt: it could not be read), for callers off the main thread.
Result<void> check_page_address(const std::optional<std::string>& address, const TrustedHosts& hosts,
                                std::string_view denial);

}  // namespace kestrune::bridge
