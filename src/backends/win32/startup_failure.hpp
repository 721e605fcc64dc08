#pragma once
// How a failed start reaches the user of a program without a console: a message box.

#include <string_view>

namespace kestrune::win32 {

// Shows `text` in a modal error box titled with the product name and returns when the user closes it.
void show_startup_failure(std::string_view text);

}  // namespace kestrune::win32
