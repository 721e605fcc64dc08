#pragma once
// Which pages the commands do their work for: the service's KESTRUNE pages over https.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/command_error.hpp"
#include "platform/window.hpp"
#include "url/url.hpp"

namespace kestrune::bridge {

// The service host and its "www." form, in that order, compared as whole texts.
struct TrustedHosts {
    std::array<std::string, 2> hosts;
    bool contains(std::string_view host) const { return host == hosts[0] || host == hosts[1]; }
};

TrustedHosts trusted_hosts(std::string_view service_host);

// https, a trusted host, and the path "/kestrune" or below "/kestrune/".
bool is_trusted_page(const url::Url& address, const TrustedHosts& hosts);

// What the page check reads of the calling page; nullopt where an address cannot be read.
struct PageAddresses {
    std::optional<std::string> current;    // the address its web view shows at the top level now
    std::optional<std::string> committed;  // the address of the last main-frame load that committed there
};

// Reads both addresses now. Main thread.
PageAddresses read_page_addresses(const platform::Window& window);

// The page check on addresses read on the main thread. "Unknown page" when either address is missing or
// does not parse; `denial` unless both are trusted pages, so a document that rewrote its address with the
// history API is still judged by the page it was loaded from.
base::Result<void> check_page_addresses(const PageAddresses& page, const TrustedHosts& hosts,
                                        std::string_view denial);

}  // namespace kestrune::bridge
