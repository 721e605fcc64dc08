/*
 * Tests a request against a capability in a fixed order: command, window, page, then the calling
 * frame's origin. The first test that fails supplies the refusal, and later ones may rely on what
 * earlier ones established. main_capability builds the capability from the identity, and a
 * compile-time check keeps the permission names in step with the command names. No state is kept
 * between requests.
 */
#include "app/permissions.hpp"

#include <algorithm>

#include "platform/main_window.hpp"
#include "url/url.hpp"

namespace kestrune::app {

namespace {

constexpr std::string_view kLocalContentHost = "localhost";
constexpr std::uint16_t kHttpsDefaultPort = 443;

// The length test comes first, so the indexing below stays in range. For "save_sample" and
// "allow-", the name must have 6 + 11 = 17 characters and read "allow-save-sample".
constexpr bool follows_naming_rule(std::string_view name, std::string_view prefix, std::string_view command) {
    if (name.size() != prefix.size() + command.size() || !name.starts_with(prefix)) {
        return false;
    }
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char expected = command[i] == '_' ? '-' : command[i];
        if (name[prefix.size() + i] != expected) {
            return false;
        }
    }
    return true;
}

// Evaluated by the static_assert below, so a misspelt permission name in the table stops the
// build.
constexpr bool table_follows_naming_rule() {
    return std::ranges::all_of(kCommandPermissions, [](const CommandPermissions& entry) {
        return follows_naming_rule(entry.allow, "allow-", entry.command) &&
               follows_naming_rule(entry.deny, "deny-", entry.command);
    });
}
static_assert(table_follows_naming_rule());

PermissionRefusal refuse(RefusalKind kind, std::string reason) {
    return {kind, std::move(reason)};
}

// The tuple origin of a parsed page, as a browser writes it in the Origin header.
std::string origin_of(const url::Url& page) {
    std::string origin = page.scheme() + "://" + page.serialized_host().value_or("");
    if (const auto port = page.port_number()) {
        origin += ":" + std::to_string(*port);
    }
    return origin;
}

// Any explicit port disqualifies the page, as does a host other than localhost; path and query are
// not looked at.
bool is_local_content(const url::Url& page, const Capability& capability) {
    return page.scheme() == capability.local_content_scheme && page.serialized_host() == kLocalContentHost &&
           !page.port_number();
}

bool matches(const url::Url& page, const RemotePagePattern& pattern) {
    // The parser leaves out a port that is the scheme's default, so no port means 443 for https.
    const std::uint16_t port = page.port_number().value_or(kHttpsDefaultPort);
    return page.scheme() == pattern.scheme && page.serialized_host() == pattern.host && port == pattern.port;
}

}  // namespace

std::string permission_name(std::string_view prefix, std::string_view command) {
    std::string name(prefix);
    for (const char c : command) {
        name += c == '_' ? '-' : c;
    }
    return name;
}

// The pointer refers into the constant table, so it stays valid for the whole run and the caller
// owns nothing.
const CommandPermissions* find_command_permissions(std::string_view command) {
    const auto* entry = std::ranges::find(kCommandPermissions, command, &CommandPermissions::command);
    return entry == kCommandPermissions.end() ? nullptr : entry;
}

Capability main_capability(const Identity& identity) {
    Capability capability;
    capability.window_label = std::string(platform::kMainWindowLabel);
    capability.local_content_scheme = std::string(identity.local_content_scheme);
    const std::string host(identity.service_host);
    capability.remote_pages = {
        {"https", host, identity.service_port},
        {"https", "www." + host, identity.service_port},
    };
    // Stores views of the table's constant strings, which outlive any capability.
    for (const auto& entry : kCommandPermissions) {
        capability.permissions.push_back(entry.allow);
    }
    return capability;
}

std::expected<void, PermissionRefusal> check_permission(const Capability& capability,
                                                        const PermissionRequest& request) {
    const CommandPermissions* command = find_command_permissions(request.command);
    // A name missing from the table and a command that is known but not granted get the same
    // answer. The null test must come first because the search reads `command->allow`.
    if (command == nullptr ||
        std::ranges::find(capability.permissions, command->allow) == capability.permissions.end()) {
        return std::unexpected(refuse(RefusalKind::unknown_command, "Unknown command"));
    }
    if (request.window_label != capability.window_label) {
        return std::unexpected(
            refuse(RefusalKind::wrong_window, "Commands are only available in the main window"));
    }
    // A missing address and one that does not parse both leave `page` empty and are refused as a
    // page that is not permitted.
    const std::optional<url::Url> page =
        request.page_address ? url::Url::parse(*request.page_address) : std::nullopt;
    // The leading `page &&` guards both dereferences.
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
    // `*page` is valid here, since an empty page was refused above. The comparison is exact text,
    // so a frame with the opaque origin "null" is refused: origin_of always writes "://".
    if (*request.frame_origin != origin_of(*page)) {
        return std::unexpected(
            refuse(RefusalKind::foreign_frame, "Only the page itself may call commands, not a frame in it"));
    }
    return {};
}

}  // namespace kestrune::app
