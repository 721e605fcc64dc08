/*
 * Builds the start page address as text, then parses it into the URL the window description
 * carries, so an unusable service host shows up as an error here, before a window is built.
 */
#include "app/main_window.hpp"

namespace kestrune::app {

namespace {

constexpr std::uint16_t kHttpsDefaultPort = 443;

}  // namespace

std::string start_page_address(const Identity& identity) {
    std::string address = "https://" + std::string(identity.service_host);
    // The default port is left out: 443 adds nothing, while 8443 gives `:8443` before the path.
    if (identity.service_port != kHttpsDefaultPort) {
        address += ":" + std::to_string(identity.service_port);
    }
    return address + std::string(kStartPagePath);
}

std::expected<platform::WindowDescription, std::string> main_window_description(const Identity& identity) {
    const std::string address = start_page_address(identity);
    auto start_page = url::Url::parse(address);
    if (!start_page) {
        return std::unexpected("The start page address " + address + " is not a valid URL");
    }
    return platform::WindowDescription{
        .label = std::string(kMainWindowLabel),
        .title = std::string(identity.product_name),
        .start_page = std::move(*start_page),
        .inner_size = kMainWindowInnerSize,
        .minimum_size = kMainWindowMinimumSize,
    };
}

}  // namespace kestrune::app
