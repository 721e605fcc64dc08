#pragma once
// The input rules that a raw body's headers settle, checked on the first part of an upload: every part
// carries the call's headers, so a call that these rules refuse is refused before the rest of its body is
// sent. The complete call runs the same rules again in their places (the sample id rule in the frame, the
// file name in the command's work), so the replies and their order are the same either way.

#include <cstdint>
#include <string_view>

#include "base/command_error.hpp"
#include "base/headers.hpp"
#include "bridge/command_table.hpp"

namespace kestrune::bridge {

// The header that names a raw body's file, and the reply when it is absent or not visible ASCII. The name
// itself is made safe by the command's work (library/sample_file_name.hpp).
inline constexpr std::string_view kFileNameHeader = "x-file-name";
inline constexpr std::string_view kMissingFileName = "Missing file name";

// For a raw-body command's upload of `total` declared bytes, in the frame's order: a total that the size
// rule refuses passes here (that rule comes first and answers once the call is dispatched), then the sample
// id rule where the command reads one ("Missing sample id"), then a usable file name ("Missing file name").
// Any other command's input passes.
base::Result<void> check_upload_headers(const InputRule& rule, const base::Headers& headers,
                                        std::uint64_t total);

}  // namespace kestrune::bridge
