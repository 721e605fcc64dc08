#include "bridge/transport/preflight.hpp"

#include <array>
#include <string>

#include "base/ascii.hpp"
#include "bridge/sample_id.hpp"
#include "bridge/upload_headers.hpp"

namespace kestrune::transport {

namespace {

// The request headers a call carries: the body's type, the transport's part headers and the raw-body
// commands' own ("x-file-name" of save_sample and prepare_drag, "x-sample-id" of prepare_drag). A page's
// other headers are not offered, so a preflight asking for them fails in the engine.
constexpr auto kCallHeaders = std::to_array<std::string_view>({
    "content-type",
    kCallIdHeader,
    kOffsetHeader,
    kLengthHeader,
    kTotalHeader,
    bridge::kFileNameHeader,
    bridge::kSampleIdHeader,
});

// The requested headers that a call may carry, in the order asked and in lower case, comma-separated.
std::string allowed_headers(std::string_view requested) {
    std::string allowed;
    while (!requested.empty()) {
        const auto comma = requested.find(',');
        const std::string_view name = base::trim_spaces(requested.substr(0, comma));
        requested = comma == std::string_view::npos ? std::string_view() : requested.substr(comma + 1);
        for (const std::string_view known : kCallHeaders) {
            if (base::ascii_equal_ignoring_case(name, known) &&
                (", " + allowed + ", ").find(", " + std::string(known) + ", ") == std::string::npos) {
                allowed += allowed.empty() ? "" : ", ";
                allowed += known;
            }
        }
    }
    return allowed;
}

}  // namespace

bool is_preflight(const RequestHead& head, const base::Headers& headers) {
    return head.method == "OPTIONS" && headers.get("access-control-request-method").has_value();
}

Answer preflight_answer(const Capability& capability, const RequestHead& head, const base::Headers& headers) {
    const PermissionRequest request = permission_request_of(head);
    if (auto caller = check_caller(capability, request); !caller) {
        return refusal(kStatusForbidden, caller.error().reason);
    }
    if (headers.get("access-control-request-method") != "POST") {
        return refusal(kStatusMethodNotAllowed, "Commands are sent with POST");
    }
    Answer answer{kStatusNoContent, ""};
    answer.headers = {
        {"Access-Control-Allow-Origin", std::string(*head.origin)},
        {"Access-Control-Allow-Methods", "POST"},
    };
    const std::string allowed = allowed_headers(headers.get("access-control-request-headers").value_or(""));
    if (!allowed.empty()) {
        answer.headers.emplace_back("Access-Control-Allow-Headers", allowed);
    }
    answer.headers.emplace_back("Access-Control-Max-Age", std::string(kPreflightMaxAge));
    answer.headers.emplace_back("Vary", "Origin");
    return answer;
}

}  // namespace kestrune::transport
