/*
 * Applies the size limits to raw bodies and picks the raw alternative out of a call's input.
 */
#include "bridge/raw_input.hpp"

namespace kestrune::bridge {

base::Result<void> check_body_size(std::uint64_t length) {
    if (length == 0 || length > kMaxBodySize) {
        return base::fail(std::string(kEmptyOrTooLarge));
    }
    return {};
}

base::Result<const base::RawInput*> checked_raw_input(const base::CallInput& input) {
    const auto* raw = std::get_if<base::RawInput>(&input);
    if (raw == nullptr) {
        return base::fail(std::string(kExpectedFileData));
    }
    if (raw->oversized) {
        return base::fail(std::string(kEmptyOrTooLarge));
    }
    if (auto size = check_body_size(raw->body.size()); !size) {
        return std::unexpected(size.error());
    }
    // Points into `input`, so it is valid only while that object lives and still holds this raw
    // body.
    return raw;
}

}  // namespace kestrune::bridge
