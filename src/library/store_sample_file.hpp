#pragma once
// Writes a sample into a folder under its name, a numbered name when that is taken, or reuses an identical
// file, by the user's duplicate rule.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/bytes.hpp"
#include "base/command_error.hpp"
#include "library/duplicate_mode.hpp"
#include "library/durability.hpp"
#include "os/file_identity.hpp"

namespace kestrune::library {

inline constexpr int kMaxDuplicateNumber = 9999;

struct StoredFile {
    std::filesystem::path path;  // the file that now holds the bytes
    bool written = false;        // false when an identical file under the plain name was reused
    // The file written, or the one found under the plain name; nullopt when a reused file could not be read.
    std::optional<os::FileIdentity> identity;
    bool operator==(const StoredFile&) const = default;
};

// `name` is a file name made by sample_file_name. With reuse_identical, a file under the plain name that
// holds exactly these bytes is reported and nothing is written (numbered files are never compared).
// Otherwise the bytes go into a new file that is written in full before it takes a name (pending_file.hpp),
// so no failure or kill leaves a sample cut short under a name; it then takes the plain name, else
// "stem (n).ext" for the first free n from 1 to 9999. Naming never replaces anything, even a file that
// appears while the name is being chosen. A saved file is on the disk before it takes its name, and its
// folder's entry after; should the disk fail that last step, the file is removed again and the save fails.
// Errors: "Couldn't save file: " followed by the system's text, or by a sentence when every name is taken.
base::Result<StoredFile> store_sample_file(const std::filesystem::path& folder, std::string_view name,
                                           std::span<const std::uint8_t> bytes, DuplicateMode mode,
                                           Durability durability = Durability::saved);

// store_sample_file for a received body. One that arrived in a pending file (received_body.hpp) is saved by
// naming that file; should the folder be on another disk than the one it arrived on, it is copied there
// first. A failure of the naming itself is the reply: the body is never written a second time for it.
base::Result<StoredFile> store_sample_body(const std::filesystem::path& folder, std::string_view name,
                                           const base::Bytes& body, DuplicateMode mode,
                                           Durability durability = Durability::saved);

// The file name for number n: 'kick.wav' → 'kick (n).wav', 'loop.tar.gz' → 'loop.tar (n).gz',
// 'noext' → 'noext (n)', '.wav' → '.wav (n)'.
std::string numbered_name(std::string_view name, int number);

}  // namespace kestrune::library
