/*
 * Judges a request by its head alone: the method is tested first, then the head becomes a
 * PermissionRequest for check_permission, and the result is either the command's name or a
 * finished refusal. from_page_origin stands apart from that path and compares origins. Nothing is
 * kept between calls.
 */
#include "bridge/transport/request_gate.hpp"

#include "url/url.hpp"

namespace kestrune::transport {

namespace {

unsigned status_of(RefusalKind kind) {
    return kind == RefusalKind::unknown_command ? kStatusNotFound : kStatusForbidden;
}

}  // namespace

// A missing window label turns into an empty text, while a missing origin or page address stays
// nullopt. Just the first slash is cut: "/a/b" names "a/b", and "a" without a slash names nothing.
PermissionRequest permission_request_of(const RequestHead& head) {
    return PermissionRequest{
        .window_label = head.window_label.value_or(std::string_view()),
        .frame_origin = head.origin,
        .page_address = head.page_address,
        .command = head.path.starts_with('/') ? head.path.substr(1) : std::string_view(),
    };
}

std::expected<AdmittedCall, Answer> admit_request(const Capability& capability, const RequestHead& head) {
    if (head.method != "POST") {
        return std::unexpected(refusal(kStatusMethodNotAllowed, "Commands are sent with POST"));
    }
    const PermissionRequest request = permission_request_of(head);
    if (auto permitted = check_permission(capability, request); !permitted) {
        return std::unexpected(refusal(status_of(permitted.error().kind), permitted.error().reason));
    }
    return AdmittedCall{std::string(request.command)};
}

bool from_page_origin(const RequestHead& head) {
    if (!head.origin || !head.page_address) {
        return false;
    }
    const auto page = url::Url::parse(*head.page_address);
    return page && *head.origin == page_origin(*page);
}

}  // namespace kestrune::transport
