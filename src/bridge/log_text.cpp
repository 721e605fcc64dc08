#include "bridge/log_text.hpp"

#include "url/url.hpp"

namespace kestrune::bridge {

std::string address_for_log(std::optional<std::string_view> address) {
    if (!address) {
        return "(no address)";
    }
    const auto parsed = url::Url::parse(*address);
    if (!parsed) {
        return "(unreadable address)";
    }
    std::string shown = parsed->scheme() + ":";
    if (const auto& host = parsed->serialized_host()) {
        shown += "//" + *host;
        if (const auto port = parsed->port_number()) {
            shown += ":" + std::to_string(*port);
        }
    }
    // An opaque path (mailto:, data:) can hold anything the page wrote; only its scheme is shown.
    if (!parsed->has_opaque_path()) {
        shown += parsed->path();
    }
    return shown;
}

}  // namespace kestrune::bridge
