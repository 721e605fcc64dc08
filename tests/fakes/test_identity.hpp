#pragma once
// The application's identity as a release build for `host` on `port` has it, for tests.

#include <cstdint>
#include <string_view>

#include "app/identity.hpp"

namespace kestrune::fakes {

inline app::Identity test_identity(std::string_view host = "farrowdeck.com", std::uint16_t port = 443) {
    return app::Identity{
        .product_name = "KESTRUNE",
        .description = "KESTRUNE by Farrowdeck",
        .package_name = "kestrune",
        .version = "0.1.0",
        .application_id = "com.farrowdeck.kestrune",
        .service_host = host,
        .service_port = port,
        .dev_tls_cert = "",
        .deep_link_scheme = "kestrune",
        .local_content_scheme = "kestrune-app",
    };
}

}  // namespace kestrune::fakes
