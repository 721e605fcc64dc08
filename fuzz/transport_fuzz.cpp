// The transport's request-head rules: the body kind from Content-Type, the part head (call id, offset,
// length, total) from the transport headers, the page's headers without the transport's, and refusals.
// A part head is taken only when the call id is 1 to 64 letters, digits, "-" or "_" and the part lies inside
// its total (no overflow); written back as headers it reads the same. Page headers never keep a transport
// header and lose nothing else. Every refusal is a JSON string that reads back as its message.
//
// Input: header lines "name:value"; the first line's value is also read as a Content-Type.

#include <algorithm>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "bridge/transport/wire_format.hpp"
#include "fuzz/fuzz_input.hpp"
#include "url/utf8.hpp"

namespace {

using namespace kestrune;
namespace fuzz = kestrune::fuzz;

bool is_transport_header(std::string_view name) {
    return name.size() >= transport::kTransportHeaderPrefix.size() &&
           base::ascii_equal_ignoring_case(name.substr(0, transport::kTransportHeaderPrefix.size()),
                                           transport::kTransportHeaderPrefix);
}

bool call_id_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

void check_refusal(const transport::Answer& answer, unsigned status) {
    fuzz::expect(answer.status == status, "a refusal has its status");
    const auto body = nlohmann::json::parse(answer.body, nullptr, false);
    fuzz::expect(body.is_string(), "a refusal's body is a JSON string", answer.body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    base::Headers headers;
    std::optional<std::string> content_type;
    for (const auto line : fuzz::fields(fuzz::as_text(data, size), '\n')) {
        const auto colon = line.find(':');
        const std::string name(line.substr(0, colon));
        const std::string value(colon == std::string_view::npos ? "" : line.substr(colon + 1));
        if (!content_type) {
            content_type = value;
        }
        headers.add(name, value);
    }

    if (const auto kind = transport::body_kind(content_type); !kind) {
        check_refusal(kind.error(), transport::kStatusUnsupportedBody);
    }

    if (const auto head = transport::part_head(headers)) {
        fuzz::expect(!head->call_id.empty() && head->call_id.size() <= 64 &&
                         std::ranges::all_of(head->call_id, call_id_character),
                     "a call id is 1 to 64 letters, digits, - or _", head->call_id);
        fuzz::expect(head->length <= head->total && head->offset <= head->total - head->length,
                     "a part lies inside its total");
        const base::Headers written({{"X-Kestrune-Call", head->call_id},
                                     {"x-kestrune-offset", std::to_string(head->offset)},
                                     {"X-KESTRUNE-LENGTH", std::to_string(head->length)},
                                     {"x-kestrune-total", std::to_string(head->total)}});
        fuzz::expect(transport::part_head(written) == head, "a part head written back reads the same");
    } else {
        check_refusal(head.error(), transport::kStatusBadRequest);
    }

    const base::Headers kept = transport::page_headers(headers);
    std::size_t others = 0;
    for (const auto& [name, value] : headers.entries()) {
        others += is_transport_header(name) ? 0 : 1;
    }
    fuzz::expect(kept.entries().size() == others, "page headers keep every header but the transport's");
    for (const auto& [name, value] : kept.entries()) {
        fuzz::expect(!is_transport_header(name), "page headers hold no transport header", name);
    }

    // A refusal carries any message, even one that is not valid UTF-8, as a JSON string.
    const std::string message(fuzz::as_text(data, size));
    const auto refused = transport::refusal(transport::kStatusBadRequest, message);
    check_refusal(refused, transport::kStatusBadRequest);
    const auto read_back = nlohmann::json::parse(refused.body).get<std::string>();
    fuzz::expect(url::to_valid_utf8(read_back) == read_back, "a refusal's message is valid UTF-8");
    if (url::to_valid_utf8(message) == message) {
        fuzz::expect(read_back == message, "a refusal reads back as its message", message);
    }
    return 0;
}
