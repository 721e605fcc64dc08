#pragma once
// The write probe: whether a save into a folder would succeed right now, tried the way a save does it.

#include <filesystem>
#include <string_view>

namespace kestrune::library {

inline constexpr std::string_view kWriteTestFileName = ".kestrune-write-test";

// False, with nothing written, when the path is not an existing folder. Otherwise writes "ok" into a new
// pending file of the folder (pending_file.hpp) and names it ".kestrune-write-test", in the same way a saved
// sample is named, then deletes it; true exactly when the write and the naming succeeded. So a folder whose
// file system refuses the way a save names its files fails here, not in the save. The probe is only ever a
// file this call created itself: anything already at its name (a link, a FIFO, another file) is left
// untouched and never opened, and the probe then takes a spare name beside it.
bool can_write_folder(const std::filesystem::path& folder);

// The same with a new file ".kestrune-write-test" created under its name at once (no pending file): the form
// a file system without unnamed or hidden files would need; kept to show that both forms agree.
bool can_write_folder_with_named_probe(const std::filesystem::path& folder);

}  // namespace kestrune::library
