#pragma once
// The sample id of prepare_drag, from the header "x-sample-id": the textual form of a UUID (36 characters,
// '-' at 8, 13, 18 and 23, hexadecimal digits elsewhere; no braces, no prefix), kept in lower case.

#include <string>
#include <string_view>

#include "base/command_error.hpp"
#include "base/headers.hpp"

namespace kestrune::bridge {

inline constexpr std::string_view kSampleIdHeader = "x-sample-id";
inline constexpr std::string_view kMissingSampleId = "Missing sample id";

bool is_sample_id(std::string_view text);

// The usable "x-sample-id" header in lower case, or "Missing sample id".
base::Result<std::string> sample_id_from(const base::Headers& headers);

}  // namespace kestrune::bridge
