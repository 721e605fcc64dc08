#pragma once
// The first gate: which window and which pages may call which commands at all. The transport applies it to
// every request before reading its body; each command's own page check is the second, narrower gate. The
// application supplies the one capability it grants (built from its identity).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_table.hpp"
#include "url/url.hpp"

namespace kestrune::transport {

// A permission name built at compile time: room for the longest "allow-"/"deny-" name a command can have.
struct PermissionName {
    static constexpr std::size_t kCapacity = 64;
    std::array<char, kCapacity> text{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {text.data(), size}; }
    constexpr operator std::string_view() const { return view(); }
};

// `prefix` plus the command name with '_' turned into '-'.
constexpr PermissionName derive_permission_name(std::string_view prefix, std::string_view command) {
    PermissionName name;
    if (prefix.size() + command.size() > PermissionName::kCapacity) {
        throw "permission name too long";  // not a constant expression: fails the build
    }
    for (const char c : prefix) {
        name.text[name.size++] = c;
    }
    for (const char c : command) {
        name.text[name.size++] = c == '_' ? '-' : c;
    }
    return name;
}

// One command's permission pair: "allow-" or "deny-" plus the command name with hyphens for underscores.
struct CommandPermissions {
    std::string_view command;
    PermissionName allow;
    PermissionName deny;
};

// Derived from the command table, entry for entry.
inline constexpr auto kCommandPermissions = [] {
    std::array<CommandPermissions, bridge::kCommands.size()> permissions{};
    for (std::size_t i = 0; i < bridge::kCommands.size(); ++i) {
        const std::string_view command = bridge::kCommands[i].name;
        permissions[i] = {command, derive_permission_name("allow-", command),
                          derive_permission_name("deny-", command)};
    }
    return permissions;
}();

// The permission pair of a command, matched byte for byte; nullptr for any other name.
const CommandPermissions* find_command_permissions(std::string_view command);

// https on one host, on the service port only. Any path, query and fragment match.
struct RemotePagePattern {
    std::string scheme;
    std::string host;
    std::uint16_t port = 443;
};

// The application's single capability.
struct Capability {
    std::string window_label;          // the only window whose pages may call commands
    std::string local_content_scheme;  // the embedded local page: <scheme>://localhost/...
    std::vector<RemotePagePattern> remote_pages;
    std::vector<std::string_view> permissions;  // the granted allow permissions
};

// What the transport knows about one request before reading its body.
struct PermissionRequest {
    std::string_view window_label;                 // label of the window whose web view made the request
    std::optional<std::string_view> frame_origin;  // the request's Origin: the calling frame's origin
    std::optional<std::string_view> page_address;  // the address of the web view's top-level page
    std::string_view command;
};

enum class RefusalKind { unknown_command, wrong_window, page_not_permitted, missing_origin, foreign_frame };

struct PermissionRefusal {
    RefusalKind kind;
    std::string reason;  // short text for the transport's error answer
    bool operator==(const PermissionRefusal&) const = default;
};

// The tuple origin of a page as a browser writes it in the Origin header: "<scheme>://<host>[:<port>]" (also
// for the local content scheme, whose origin the URL Standard would call opaque).
std::string page_origin(const url::Url& page);

// Admits the request when the command is granted (byte for byte), the window is the capability's, the
// top-level page is the local content or matches a remote pattern, and the calling frame has that page's
// origin (a frame of another origin, such as a cross-origin iframe, is refused). Pure: reads nothing else.
std::expected<void, PermissionRefusal> check_permission(const Capability& capability,
                                                        const PermissionRequest& request);

// The same checks without the command: the window, the top-level page and the calling frame's origin. A
// CORS preflight is answered for such a caller whatever the path, so that the call itself then gets the
// transport's own answer (an unknown command included) and the page can read it.
std::expected<void, PermissionRefusal> check_caller(const Capability& capability,
                                                    const PermissionRequest& request);

}  // namespace kestrune::transport
