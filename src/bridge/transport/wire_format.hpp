#pragma once
// The command transport's wire format, apart from any engine type: the body kinds, the headers that carry a
// raw body in parts, and how replies and refusals are written as HTTP answers.
//
// A call is a POST to kestrune-ipc://localhost/<command>.
//   JSON arguments: "Content-Type: application/json", the body is the arguments object.
//   A raw body:     "Content-Type: application/octet-stream" plus the page's own headers, and on every
//                   part "x-kestrune-call" (the call's id), "x-kestrune-offset", "x-kestrune-length" (this
//                   part) and "x-kestrune-total" (the whole body), all decimal. The transport headers are
//                   removed before the call reaches the dispatcher.
// Answers: 200 with the reply's JSON text; 202 with no body for a part that is not the last; any other
// status with the error message as a JSON string.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/call.hpp"
#include "base/headers.hpp"

namespace kestrune::transport {

// The scheme of the command transport's requests, answered by the application in every web view.
inline constexpr std::string_view kCommandScheme = "kestrune-ipc";

inline constexpr std::string_view kCallIdHeader = "x-kestrune-call";
inline constexpr std::string_view kOffsetHeader = "x-kestrune-offset";
inline constexpr std::string_view kLengthHeader = "x-kestrune-length";
inline constexpr std::string_view kTotalHeader = "x-kestrune-total";
inline constexpr std::string_view kTransportHeaderPrefix = "x-kestrune-";

inline constexpr unsigned kStatusOk = 200;
inline constexpr unsigned kStatusPartReceived = 202;
inline constexpr unsigned kStatusCommandFailed = 400;
inline constexpr unsigned kStatusBadRequest = 400;
inline constexpr unsigned kStatusForbidden = 403;
inline constexpr unsigned kStatusNotFound = 404;
inline constexpr unsigned kStatusMethodNotAllowed = 405;
inline constexpr unsigned kStatusTooLarge = 413;
inline constexpr unsigned kStatusUnsupportedBody = 415;
inline constexpr unsigned kStatusServerError = 500;

// The JSON arguments of one call are small; a larger body is refused before it is parsed.
inline constexpr std::size_t kMaxArgumentsSize = 1024 * 1024;

// An answer to one request, before any engine type is involved.
struct Answer {
    unsigned status = kStatusOk;
    std::string body;  // JSON text; empty for an acknowledged part
    // Response headers of this answer's own (a preflight's allow headers), beside those every answer has.
    std::vector<std::pair<std::string, std::string>> headers{};
    bool operator==(const Answer&) const = default;
};

enum class BodyKind { json_arguments, raw_body };

// From the request's Content-Type (media type compared without parameters and letter case).
std::expected<BodyKind, Answer> body_kind(std::optional<std::string_view> content_type);

// Where one part of a raw body belongs.
struct PartHead {
    std::string call_id;  // 1 to 64 letters, digits, '-' or '_'
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t total = 0;
    bool operator==(const PartHead&) const = default;
};

// Reads the transport headers of a raw call; a missing or malformed one refuses the request.
std::expected<PartHead, Answer> part_head(const base::Headers& headers);

// The request's headers without the transport's own.
base::Headers page_headers(const base::Headers& headers);

// 200 with the reply's JSON text, or the error's message as a JSON string.
Answer answer_of(const base::Reply& reply);
// A refusal of the transport: `status` with `message` as a JSON string.
Answer refusal(unsigned status, std::string_view message);
Answer part_received();

}  // namespace kestrune::transport
