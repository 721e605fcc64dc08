#pragma once
// Replaces a file's content so that a crash or a failed write never leaves it cut short: the new content is
// written to a temporary file beside it, flushed to the disk, then renamed over the old file in one step.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kestrune::library {

// The temporary file beside the target is named "<target>.tmp-" and this many lower-case hexadecimal digits;
// the clean-up of leftovers knows it by that form.
inline constexpr std::string_view kReplacementInfix = ".tmp-";
inline constexpr std::size_t kReplacementDigits = 12;

// On failure the temporary file is removed and the old file (if any) is left as it was.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::string_view content);

}  // namespace kestrune::library
