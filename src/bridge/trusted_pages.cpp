/*
 * Decides whether the calling page may have a command's work done. read_page_addresses takes two
 * addresses from the window, and check_page_addresses parses both and puts each through
 * is_trusted_page with the hosts that trusted_hosts built. Reading is kept apart from judging, so
 * the check itself needs no window.
 */
#include "bridge/trusted_pages.hpp"

#include "bridge/command_table.hpp"

namespace kestrune::bridge {

namespace {

constexpr std::string_view kKestrunePath = "/kestrune";
constexpr std::string_view kKestrunePathPrefix = "/kestrune/";

}  // namespace

TrustedHosts trusted_hosts(std::string_view service_host) {
    return TrustedHosts{{std::string(service_host), "www." + std::string(service_host)}};
}

bool is_trusted_page(const url::Url& address, const TrustedHosts& hosts) {
    if (address.scheme() != "https") {
        return false;
    }
    const auto& host = address.serialized_host();
    if (!host || !hosts.contains(*host)) {
        return false;
    }
    // The path as the parser leaves it: dot segments resolved, percent escapes as sent, letter case kept.
    const std::string path = address.path();
    // The prefix ends in a slash, so "/kestrune/a" passes and "/kestrunes" does not; the bare
    // "/kestrune" therefore needs its own test.
    return path == kKestrunePath || path.starts_with(kKestrunePathPrefix);
}

PageAddresses read_page_addresses(const platform::Window& window) {
    return PageAddresses{window.current_address(), window.committed_address()};
}

base::Result<void> check_page_addresses(const PageAddresses& page, const TrustedHosts& hosts,
                                        std::string_view denial) {
    if (!page.current || !page.committed) {
        return base::fail(std::string(kUnknownPage));
    }
    const auto current = url::Url::parse(*page.current);
    const auto committed = url::Url::parse(*page.committed);
    if (!current || !committed) {
        return base::fail(std::string(kUnknownPage));
    }
    if (!is_trusted_page(*current, hosts) || !is_trusted_page(*committed, hosts)) {
        return base::fail(std::string(denial));
    }
    return {};
}

}  // namespace kestrune::bridge
