#pragma once
// The raw input rules of save_sample and prepare_drag: a raw byte body, not JSON, of 1 byte to 1 GiB.

#include <cstdint>
#include <string_view>

#include "base/call.hpp"
#include "base/command_error.hpp"

namespace kestrune::bridge {

inline constexpr std::uint64_t kMaxBodySize = 1073741824;  // 1 GiB, inclusive

inline constexpr std::string_view kExpectedFileData = "Expected file data";
inline constexpr std::string_view kEmptyOrTooLarge = "File is empty or too large";

// The size rule on a body length: at least 1 byte, at most kMaxBodySize.
base::Result<void> check_body_size(std::uint64_t length);

// The raw body of a call that passed both rules; JSON arguments give "Expected file data", an empty or
// oversized body "File is empty or too large".
base::Result<const base::RawInput*> checked_raw_input(const base::CallInput& input);

}  // namespace kestrune::bridge
