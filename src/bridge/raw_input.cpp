/*
 * Narrows a call's input to its raw body, reporting each failed rule as an error; the returned
 * pointer refers into the given input, so it must not outlive it.
 */
#include "bridge/raw_input.hpp"

namespace kestrune::bridge {

Result<void> check_body_size(std::uint64_t length) {
    if (length == 0 || length > kMaxBodySize) {
        return fail(std::string(kEmptyOrTooLarge));
    }
    return {};
}

Result<const RawInput*> checked_raw_input(const CallInput& input) {
    const auto* raw = std::get_if<RawInput>(&input);
    if (raw == nullptr) {
        return fail(std::string(kExpectedFileData));
    }
    // An oversized body is never buffered, so the flag, not the body's size, records why it is
    // refused.
    if (raw->oversized) {
        return fail(std::string(kEmptyOrTooLarge));
    }
    if (auto size = check_body_size(raw->body.size()); !size) {
        return std::unexpected(size.error());
    }
    return raw;
}

}  // namespace kestrune::bridge
