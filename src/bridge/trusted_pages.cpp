#include "bridge/trusted_pages.hpp"

#include "bridge/command_table.hpp"
#include "platform/platform.hpp"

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
    return path == kKestrunePath || path.starts_with(kKestrunePathPrefix);
}

Result<void> check_page_address(const std::optional<std::string>& address, const TrustedHosts& hosts,
                                std::string_view denial) {
    if (!address) {
        return fail(std::string(kUnknownPage));
    }
    const auto page = url::Url::parse(*address);
    if (!page) {
        return fail(std::string(kUnknownPage));
    }
    if (!is_trusted_page(*page, hosts)) {
        return fail(std::string(denial));
    }
    return {};
}

Result<void> check_page(const platform::Window& window, const TrustedHosts& hosts, std::string_view denial) {
    return check_page_address(window.current_address(), hosts, denial);
}

}  // namespace kestrune::bridge
