/*
 * Decides whether a request may call a command, from the request's own values, the capability and
 * the permission table built at compile time. The full check looks the command up, requires its
 * allow name among the granted permissions, then hands over to the caller check, which a preflight
 * enters directly. That one tests the window, the top-level page and the frame's origin in turn,
 * and the first failure is the answer. No state is kept between calls.
 */
#include "bridge/transport/permissions.hpp"

#include <algorithm>

#include "url/url.hpp"

namespace kestrune::transport {

namespace {

constexpr std::string_view kLocalContentHost = "localhost";
constexpr std::uint16_t kHttpsDefaultPort = 443;

// Command names are lower-case ASCII words joined by '_', so every derived permission name is distinct and
// spelled as the capability lists it.
constexpr bool is_command_name(std::string_view name) {
    // Emptiness is tested first: front() and back() are undefined on an empty view.
    if (name.empty() || name.front() == '_' || name.back() == '_') {
        return false;
    }
    return std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// Comparing the allow names is enough: a deny name differs from its allow name only in the prefix.
constexpr bool names_are_unique() {
    for (std::size_t i = 0; i < kCommandPermissions.size(); ++i) {
        for (std::size_t j = i + 1; j < kCommandPermissions.size(); ++j) {
            if (kCommandPermissions[i].allow.view() == kCommandPermissions[j].allow.view()) {
                return false;
            }
        }
    }
    return true;
}

static_assert(std::ranges::all_of(bridge::kCommands, [](const bridge::CommandSpec& spec) {
    return is_command_name(spec.name);
}));
static_assert(names_are_unique());
// Index 0 and 2 follow the command table's order, so moving those entries fails the build here.
static_assert(kCommandPermissions[0].allow.view() == "allow-get-settings");
static_assert(kCommandPermissions[2].deny.view() == "deny-choose-download-folder");

PermissionRefusal refuse(RefusalKind kind, std::string reason) {
    return {kind, std::move(reason)};
}

// A page with a port number, such as localhost:8080, is not local content.
bool is_local_content(const url::Url& page, const Capability& capability) {
    return page.scheme() == capability.local_content_scheme && page.serialized_host() == kLocalContentHost &&
           !page.port_number();
}

bool matches(const url::Url& page, const RemotePagePattern& pattern) {
    // The parser leaves out a port that is the scheme's default, so no port means 443 for https.
    const std::uint16_t port = page.port_number().value_or(kHttpsDefaultPort);
    // The 443 fallback applies to any scheme, so an http page without a port also gets it; the
    // scheme comparison is what keeps that page from matching an https pattern.
    return page.scheme() == pattern.scheme && page.serialized_host() == pattern.host && port == pattern.port;
}

}  // namespace

// Port 8443 on https appends ":8443"; port 443 adds nothing, as in a browser's Origin header.
std::string page_origin(const url::Url& page) {
    std::string origin = page.scheme() + "://" + page.serialized_host().value_or("");
    if (const auto port = page.port_number()) {
        origin += ":" + std::to_string(*port);
    }
    return origin;
}

const CommandPermissions* find_command_permissions(std::string_view command) {
    const auto* entry = std::ranges::find(kCommandPermissions, command, &CommandPermissions::command);
    return entry == kCommandPermissions.end() ? nullptr : entry;
}

std::expected<void, PermissionRefusal> check_permission(const Capability& capability,
                                                        const PermissionRequest& request) {
    const CommandPermissions* command = find_command_permissions(request.command);
    // A command that exists but is not granted gets the same refusal as an unknown one.
    if (command == nullptr ||
        std::ranges::find(capability.permissions, command->allow.view()) == capability.permissions.end()) {
        return std::unexpected(refuse(RefusalKind::unknown_command, "Unknown command"));
    }
    return check_caller(capability, request);
}

std::expected<void, PermissionRefusal> check_caller(const Capability& capability,
                                                    const PermissionRequest& request) {
    if (request.window_label != capability.window_label) {
        return std::unexpected(
            refuse(RefusalKind::wrong_window, "Commands are only available in the main window"));
    }
    // A missing address or one that does not parse leaves this empty, which is refused as a page
    // not permitted.
    const std::optional<url::Url> page =
        request.page_address ? url::Url::parse(*request.page_address) : std::nullopt;
    const bool page_permitted =
        page && (is_local_content(*page, capability) ||
                 std::ranges::any_of(capability.remote_pages, [&](const RemotePagePattern& pattern) {
                     return matches(*page, pattern);
                 }));
    if (!page_permitted) {
        return std::unexpected(refuse(RefusalKind::page_not_permitted, "This page may not call commands"));
    }
    if (!request.frame_origin) {
        return std::unexpected(refuse(RefusalKind::missing_origin, "Missing origin"));
    }
    // `page` holds a value here, since page_permitted requires one. A sandboxed frame's origin
    // "null" never equals a page origin, which contains "://".
    if (*request.frame_origin != page_origin(*page)) {
        return std::unexpected(
            refuse(RefusalKind::foreign_frame, "Only the page itself may call commands, not a frame in it"));
    }
    return {};
}

}  // namespace kestrune::transport
