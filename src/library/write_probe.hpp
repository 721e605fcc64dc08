#pragma once
// The write probe: whether new files can be created in a folder right now.

#include <filesystem>
#include <string_view>

namespace kestrune::library {

inline constexpr std::string_view kWriteTestFileName = ".kestrune-write-test";

// False, with nothing written, when the path is not an existing folder. Otherwise writes "ok" into a new
// file ".kestrune-write-test" inside it and deletes that file again; true exactly when the write succeeded.
// The probe is only ever a regular file this call created itself: anything already at its name (a link, a
// FIFO, another file) is left untouched and never opened, and the probe then takes a spare name beside it.
bool can_write_folder(const std::filesystem::path& folder);

}  // namespace kestrune::library
