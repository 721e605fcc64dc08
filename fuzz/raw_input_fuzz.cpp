// The raw input rules and the sample id rule: "x-sample-id" is taken exactly when it is the textual form of
// a UUID (and then in lower case), and a raw body passes exactly when it is 1 byte to 1 GiB, is not marked
// oversized and is not JSON arguments.
//
// Input: 1 byte of flags, 8 bytes of a body length, then the "x-sample-id" header value.

#include <cctype>
#include <cstdint>
#include <string>

#include "bridge/raw_input.hpp"
#include "bridge/sample_id.hpp"
#include "fuzz/fuzz_input.hpp"

namespace {

using namespace kestrune::bridge;
namespace base = kestrune::base;
namespace fuzz = kestrune::fuzz;

// Written apart from the rule under test: 8-4-4-4-12 hexadecimal digits.
bool looks_like_uuid(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (dash_place ? c != '-' : std::isxdigit(c) == 0) {
            return false;
        }
    }
    return true;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const std::uint8_t flags = in.byte();
    const std::uint64_t length = in.number(8);
    const std::string_view header_value = in.text(size);

    // Body sizes: the limit's edges are reached through the flags as well as through arbitrary numbers.
    const std::uint64_t body_length = (flags & 1) ? kMaxBodySize + (length % 3) - 1 : length;
    const bool size_ok = body_length >= 1 && body_length <= kMaxBodySize;
    fuzz::expect(check_body_size(body_length).has_value() == size_ok, "bodies of 1 byte to 1 GiB pass");

    base::RawInput raw;
    raw.body = base::Bytes::allocate(length % 64);
    raw.oversized = (flags & 2) != 0;
    const base::CallInput input = (flags & 4) ? base::CallInput(base::JsonInput{std::string(header_value)})
                                              : base::CallInput(std::move(raw));
    const auto checked = checked_raw_input(input);
    if (flags & 4) {
        fuzz::expect(!checked && checked.error().message == kExpectedFileData, "JSON arguments are refused");
    } else {
        const bool body_ok = (length % 64) != 0 && (flags & 2) == 0;
        fuzz::expect(checked.has_value() == body_ok, "a raw body passes when not empty and not oversized");
        if (!checked) {
            fuzz::expect(checked.error().message == kEmptyOrTooLarge, "a refused body gets the size message");
        }
    }

    fuzz::expect(is_sample_id(header_value) == looks_like_uuid(header_value), "a sample id is a UUID's text",
                 header_value);
    base::Headers headers;
    headers.add((flags & 8) ? "X-Sample-ID" : std::string(kSampleIdHeader), std::string(header_value));
    const auto id = sample_id_from(headers);
    if (looks_like_uuid(header_value)) {
        fuzz::expect(id.has_value() && *id == lower(header_value), "a sample id is kept in lower case",
                     header_value);
    } else {
        fuzz::expect(!id && id.error().message == kMissingSampleId, "anything else is a missing sample id",
                     header_value);
    }
    return 0;
}
