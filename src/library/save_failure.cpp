/*
 * Builds one error from a failed file step: the first text carries the system's message, the
 * second reads like "naming the file in FOLDER, system error 5".
 */
#include "library/save_failure.hpp"

#include <string>

#include "library/path_text.hpp"

namespace kestrune::library {

std::unexpected<base::CommandError> save_failure(std::string_view step, const std::filesystem::path& folder,
                                                 const std::error_code& error) {
    return base::fail("Couldn't save file: " + error.message(),
                      std::string(step) + " in " + path_text(folder) + ", " + error.category().name() +
                          " error " + std::to_string(error.value()));
}

}  // namespace kestrune::library
