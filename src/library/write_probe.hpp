#pragma once
// The write probe: whether new files can be created in a folder right now.

#include <filesystem>
#include <string_view>

namespace kestrune::library {

inline constexpr std::string_view kWriteTestFileName = ".kestrune-write-test";

// False, with nothing written, when the path is not an existing folder. Otherwise writes "ok" into a new
// file inside it; true exactly when the write succeeded. Where the folder's file system has unnamed files
// the probe is one of them: no name is made, none is left to remove, and nothing at any name is touched.
// Elsewhere the probe is the named one below.
bool can_write_folder(const std::filesystem::path& folder);

// The same with a new file ".kestrune-write-test" that is deleted again. The probe is only ever a regular
// file this call created itself: anything already at its name (a link, a FIFO, another file) is left
// untouched and never opened, and the probe then takes a spare name beside it.
bool can_write_folder_with_named_probe(const std::filesystem::path& folder);

}  // namespace kestrune::library
