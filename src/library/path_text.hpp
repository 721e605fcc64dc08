#pragma once
// How paths become text for the page and the settings file, and how such text becomes a path again.

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::library {

// The path as UTF-8 text. Linux paths are bytes: invalid UTF-8 sequences become U+FFFD. Windows paths are
// UTF-16: unpaired surrogates become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// UTF-8 text (from the settings file or a file name) as a path, unchanged.
std::filesystem::path path_from_text(std::string_view text);

}  // namespace kestrune::library
