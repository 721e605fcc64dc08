#pragma once
// How a sample file that cannot be written fails: the page reads "Couldn't save file: " and the system's own
// text; the debug log also reads the step that failed, the folder, and the system's code.

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/command_error.hpp"

namespace kestrune::library {

std::unexpected<base::CommandError> save_failure(std::string_view step, const std::filesystem::path& folder,
                                                 const std::error_code& error);

}  // namespace kestrune::library
