/*
 * Turns request headers into typed values and replies into answers, keeping no state. On the way
 * in, body_kind tells JSON from raw bytes, and part_head checks a raw part's numbers against each
 * other, so its caller gets a range that lies inside the declared total. On the way out, each
 * error text goes through refusal, which gives errors one form.
 */
#include "bridge/transport/wire_format.hpp"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "bridge/reply_text.hpp"

namespace kestrune::transport {

namespace {

constexpr std::size_t kMaxCallIdLength = 64;
constexpr std::size_t kMaxDecimalDigits = 20;  // the digits of the largest 64-bit number
constexpr std::string_view kMalformedPart = "The upload's part headers are missing or malformed";

// Plain decimal digits only: no sign, no spaces, no leading "+" or "0x".
std::optional<std::uint64_t> decimal(std::optional<std::string_view> text) {
    if (!text || text->empty() || text->size() > kMaxDecimalDigits ||
        !std::ranges::all_of(*text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // Twenty digits can still exceed 64 bits: 99999999999999999999 passes the length test, but
    // from_chars reports it as out of range and the result is nullopt. Leading zeros are accepted,
    // so "007" is 7.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return value;
}

bool is_call_id(std::string_view id) {
    return !id.empty() && id.size() <= kMaxCallIdLength && std::ranges::all_of(id, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
               c == '_';
    });
}

}  // namespace

std::expected<BodyKind, Answer> body_kind(std::optional<std::string_view> content_type) {
    // "application/json; charset=utf-8" is cut at the ';' to "application/json". Without a ';',
    // find gives npos and substr keeps the whole text. A missing header becomes an empty type,
    // which matches neither kind and is refused with 415.
    const std::string_view media_type =
        content_type ? base::trim_spaces(content_type->substr(0, content_type->find(';'))) : "";
    if (base::ascii_equal_ignoring_case(media_type, "application/json")) {
        return BodyKind::json_arguments;
    }
    if (base::ascii_equal_ignoring_case(media_type, "application/octet-stream")) {
        return BodyKind::raw_body;
    }
    return std::unexpected(
        refusal(kStatusUnsupportedBody, "Commands take JSON arguments or a raw byte body"));
}

std::expected<PartHead, Answer> part_head(const base::Headers& headers) {
    const auto call_id = headers.get(kCallIdHeader);
    const auto offset = decimal(headers.get(kOffsetHeader));
    const auto length = decimal(headers.get(kLengthHeader));
    const auto total = decimal(headers.get(kTotalHeader));
    // The order matters because the numbers are unsigned: once length <= total is known, total -
    // length cannot wrap, whereas offset + length could. With total 100 and length 40, offset 60
    // passes and 61 is refused. An empty body, with all three at 0, passes too.
    if (!call_id || !is_call_id(*call_id) || !offset || !length || !total || *length > *total ||
        *offset > *total - *length) {
        return std::unexpected(refusal(kStatusBadRequest, kMalformedPart));
    }
    return PartHead{std::string(*call_id), *offset, *length, *total};
}

base::Headers page_headers(const base::Headers& headers) {
    base::Headers kept;
    for (const auto& [name, value] : headers.entries()) {
        // Drops any name under the prefix, in any letter case, not just the four that part_head
        // reads. The size test comes first so that a shorter name is kept without being cut.
        const bool transport = name.size() >= kTransportHeaderPrefix.size() &&
                               base::ascii_equal_ignoring_case(name.substr(0, kTransportHeaderPrefix.size()),
                                                               kTransportHeaderPrefix);
        if (!transport) {
            kept.add(name, value);
        }
    }
    return kept;
}

Answer answer_of(const base::Reply& reply) {
    if (!reply) {
        return refusal(kStatusCommandFailed, reply.error().message);
    }
    return Answer{kStatusOk, *reply};
}

Answer refusal(unsigned status, std::string_view message) {
    // Made a JSON string value first, so that quotes or backslashes in the message are escaped and
    // the body stays valid JSON.
    return Answer{status, bridge::reply_text(nlohmann::json(std::string(message)))};
}

Answer part_received() {
    return Answer{kStatusPartReceived, ""};
}

}  // namespace kestrune::transport
