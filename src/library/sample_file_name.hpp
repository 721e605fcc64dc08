#pragma once
// The file name a sample is saved under, made safe from the page's "x-file-name" header.

#include <string>
#include <string_view>

#include "base/command_error.hpp"
#include "base/headers.hpp"
#include "bridge/upload_headers.hpp"

namespace kestrune::library {

inline constexpr std::string_view kFileNameHeader = bridge::kFileNameHeader;
inline constexpr std::size_t kMaxFileNameCharacters = 180;
// Linux names hold at most 255 bytes; 248 leaves room for every numbered form, " (9999)" included.
inline constexpr std::size_t kMaxFileNameBytes = 248;

// Decodes the header as a form value, keeps the part after the last slash or backslash, replaces the
// characters Windows forbids and control characters with "_", trims white space and trailing dots and
// spaces, falls back to "sample_", prefixes reserved device names with "sample_", and keeps the first
// characters: at most 180 of them and at most 248 bytes of UTF-8; a name so cut is trimmed and checked
// again. "Missing file name" when the header is absent or not visible ASCII.
base::Result<std::string> sample_file_name(const base::Headers& headers);

// The same rule applied to an already decoded name (steps after form decoding).
std::string clean_file_name(std::string_view decoded);

}  // namespace kestrune::library
