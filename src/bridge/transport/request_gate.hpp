#pragma once
// The first gate of the command transport, run on every request before any of its body is read: POST only,
// then the application's permission check (one of the commands, the window "main", a permitted top-level
// page, and an Origin equal to that page's origin).

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/transport/permissions.hpp"
#include "bridge/transport/wire_format.hpp"

namespace kestrune::transport {

// What is known of a request before its body is read.
struct RequestHead {
    std::optional<std::string_view> method;
    std::string_view path;                         // "/<command>"
    std::optional<std::string_view> origin;        // the Origin header: the calling frame's origin
    std::optional<std::string_view> window_label;  // nullopt when the web view is in no window of ours
    std::optional<std::string_view> page_address;  // the address of the web view's top-level page
};

struct AdmittedCall {
    std::string command;
    bool operator==(const AdmittedCall&) const = default;
};

// The command a request names ("/<command>"; empty when the path names none) and the caller it comes from,
// as the permission check reads them.
PermissionRequest permission_request_of(const RequestHead& head);

std::expected<AdmittedCall, Answer> admit_request(const Capability& capability, const RequestHead& head);

// True when the request comes from the top-level page's own origin: only then may the answer name that
// origin in Access-Control-Allow-Origin, so that the page, and no frame of another origin, can read it.
bool from_page_origin(const RequestHead& head);

}  // namespace kestrune::transport
