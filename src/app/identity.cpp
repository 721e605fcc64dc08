/*
 * Assembles the identity as one compile-time constant from the build configuration and fixed
 * names, and hands out a reference to it.
 */
#include "app/identity.hpp"

#include "app/application_id.hpp"
#include "app/identity_config.hpp"

namespace kestrune::app {

namespace {

// Holds the characters themselves: `application_id` below is only a view and needs storage that
// lasts as long as the program.
inline constexpr auto kApplicationId =
    application_id_chars<config::kServiceHost.size()>(config::kServiceHost);

inline constexpr Identity kIdentity{
    .product_name = "KESTRUNE",
    .description = "KESTRUNE by Farrowdeck",
    .package_name = "kestrune",
    .version = config::kVersion,
    .application_id = std::string_view(kApplicationId.data(), kApplicationId.size()),
    .service_host = config::kServiceHost,
    .service_port = config::kServicePort,
    .dev_tls_cert = config::kDevTlsCert,
    .deep_link_scheme = "kestrune",
    .local_content_scheme = "kestrune-app",
    .developer_tools = config::kDeveloperTools,
};

// Checks the fixed-array form against the string form.
static_assert(kIdentity.application_id == application_id_for(config::kServiceHost));

}  // namespace

const Identity& identity() {
    return kIdentity;
}

}  // namespace kestrune::app
