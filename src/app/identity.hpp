#pragma once
// The application's identity, fixed when it is built.

#include <cstdint>
#include <string_view>

namespace kestrune::app {

struct Identity {
    std::string_view product_name;  // also the main window's title
    std::string_view description;
    std::string_view package_name;
    std::string_view version;         // major.minor.patch
    std::string_view application_id;  // the service domain reversed, then ".kestrune"
    std::string_view service_host;    // without "www."
    std::uint16_t service_port;       // the https port the service is reached on
    std::string_view dev_tls_cert;    // PEM certificate accepted for the service host only; empty in release
    std::string_view deep_link_scheme;
    std::string_view local_content_scheme;  // the scheme that serves the embedded local page
    bool developer_tools = false;           // the web engine's developer tools may open (developer builds)
};

const Identity& identity();

}  // namespace kestrune::app
