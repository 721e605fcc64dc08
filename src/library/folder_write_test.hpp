#pragma once
// The write test: whether new files can be created in a folder right now.

#include <filesystem>
#include <string_view>

namespace kestrune::library {

inline constexpr std::string_view kWriteTestFileName = ".kestrune-write-test";

// False, with nothing written, when the path is not an existing folder. Otherwise writes "ok" into
// ".kestrune-write-test" inside it and deletes that file again; true exactly when the write succeeded.
bool can_write_folder(const std::filesystem::path& folder);

}  // namespace kestrune::library
