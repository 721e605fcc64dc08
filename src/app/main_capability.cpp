/*
 * Builds the capability for the main window from the identity, allowing the same port on both host
 * forms.
 */
#include "app/main_capability.hpp"

#include <string>

#include "platform/window_builder.hpp"

namespace kestrune::app {

transport::Capability main_capability(const Identity& identity) {
    transport::Capability capability;
    capability.window_label = std::string(platform::kMainWindowLabel);
    capability.local_content_scheme = std::string(identity.local_content_scheme);
    const std::string host(identity.service_host);
    capability.remote_pages = {
        {"https", host, identity.service_port},
        {"https", "www." + host, identity.service_port},
    };
    // Grants follow the transport's permission table, so a command added there is granted here
    // without a change to this function.
    for (const auto& entry : transport::kCommandPermissions) {
        capability.permissions.push_back(entry.allow.view());
    }
    return capability;
}

}  // namespace kestrune::app
