/*
 * Reads, writes and lists files for the tests, runs a save in its two steps, and moves the fault
 * fixtures. Reading or writing a file that cannot be opened throws, so a broken setup does not
 * pass for empty content. The move constructors hand over the duty to undo the fault: the source
 * keeps an empty folder path or a cleared flag, which its destructor takes as nothing to undo.
 */
#include "library_test_support.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "library/save_sample.hpp"

namespace kestrune::library::testing {

bridge::CommandOutcome save_in_two_steps(const SettingsStore& store, const base::RawInput& input) {
    auto work = begin_save_sample(store, input);
    // A failed first step is the whole outcome: there is no file work to run.
    if (!work) {
        return std::unexpected(work.error());
    }
    return (*work)();
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    // In one read: tests compare files of many megabytes, which a character at a time makes slow.
    std::ostringstream content;
    // An empty file sets failbit on `content` here, yet str() still gives the empty string.
    content << in.rdbuf();
    return std::move(content).str();
}

void write_file(const std::filesystem::path& file, std::string_view content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // UTF-8 on Windows too, where string() would give the ANSI code page.
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    // Directory iteration has no fixed order; sorting lets tests compare whole lists.
    std::ranges::sort(names);
    return names;
}

std::string test_name(std::string_view label) {
    std::string name(label);
    for (char& c : name) {
        // isalnum is undefined for the negative values a plain char can hold, hence the cast.
        // "take 3.part" becomes "take_3_part".
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

// std::exchange rather than a plain move, since a moved-from path need not be empty and the
// destructor tests for that.
LockedFolder::LockedFolder(LockedFolder&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), how_(other.how_) {}

SmallDisk::SmallDisk(SmallDisk&& other) noexcept
    : folder_(std::exchange(other.folder_, {})),
      image_(std::exchange(other.image_, {})),
      loop_(std::exchange(other.loop_, {})) {}

FileSizeLimit::FileSizeLimit(FileSizeLimit&& other) noexcept
    : previous_soft_(other.previous_soft_),
      previous_handler_(other.previous_handler_),
      active_(std::exchange(other.active_, false)) {}

}  // namespace kestrune::library::testing
