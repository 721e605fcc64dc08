#pragma once
// The first gate: which window and which pages may call which commands at all. The transport applies it to
// every request before reading its body; each command's own page check is the second, narrower gate.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/identity.hpp"

namespace kestrune::app {

// One command's permission pair: "allow-" or "deny-" plus the command name with hyphens for underscores.
struct CommandPermissions {
    std::string_view command;
    std::string_view allow;
    std::string_view deny;
};

inline constexpr std::array<CommandPermissions, 11> kCommandPermissions{{
    {"choose_download_folder", "allow-choose-download-folder", "deny-choose-download-folder"},
    {"get_settings", "allow-get-settings", "deny-get-settings"},
    {"has_drag_file", "allow-has-drag-file", "deny-has-drag-file"},
    {"open_external", "allow-open-external", "deny-open-external"},
    {"open_library_folder", "allow-open-library-folder", "deny-open-library-folder"},
    {"prepare_drag", "allow-prepare-drag", "deny-prepare-drag"},
    {"reset_download_folder", "allow-reset-download-folder", "deny-reset-download-folder"},
    {"save_sample", "allow-save-sample", "deny-save-sample"},
    {"set_duplicate_mode", "allow-set-duplicate-mode", "deny-set-duplicate-mode"},
    {"start_sample_drag", "allow-start-sample-drag", "deny-start-sample-drag"},
    {"take_auth_code", "allow-take-auth-code", "deny-take-auth-code"},
}};

// The permission name for a command: `prefix` ("allow-" or "deny-") plus the name with '_' turned into '-'.
std::string permission_name(std::string_view prefix, std::string_view command);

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

// "main", the local content, https on the service host and its "www." form on the service port, and the
// eleven allow permissions; no deny permission and no scope.
Capability main_capability(const Identity& identity);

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

// Admits the request when the command is granted (byte for byte), the window is the capability's, the
// top-level page is the local content or matches a remote pattern, and the calling frame has that page's
// origin (a frame of another origin, such as a cross-origin iframe, is refused). Pure: reads nothing else.
std::expected<void, PermissionRefusal> check_permission(const Capability& capability,
                                                        const PermissionRequest& request);

}  // namespace kestrune::app
