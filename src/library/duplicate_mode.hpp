#pragma once
// The user's rule for a sample whose file name is already taken in the library folder.

#include <optional>
#include <string_view>

namespace kestrune::library {

enum class DuplicateMode {
    keep_both,        // save the new sample under a numbered name
    reuse_identical,  // a file with the same bytes under the plain name is reported instead of writing again
};

// "keep_both" or "reuse_identical": the text stored in the settings file and sent to the page.
std::string_view to_text(DuplicateMode mode);

// The mode named by exactly one of the two texts (letter case as written, no trimming); nullopt otherwise.
std::optional<DuplicateMode> duplicate_mode_from_text(std::string_view text);

}  // namespace kestrune::library
