#pragma once
// Which file a name leads to, by device and inode: a file this application wrote can be told from one that
// took its place under the same name, so deleting by name never removes somebody else's file.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace kestrune::os {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of what sits at the path itself (a link is not followed); nullopt when nothing can be read.
std::optional<FileIdentity> identity_at(const std::filesystem::path& path);

// Deletes the regular file at the path, but only while it is still the file `expected` names; a file, link
// or folder that took its place is left alone. True when the file was deleted.
bool remove_if_same_file(const std::filesystem::path& path, const FileIdentity& expected);

}  // namespace kestrune::os
