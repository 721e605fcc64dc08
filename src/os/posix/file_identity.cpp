/*
 * Tells files apart by the device and inode that lstat reports, and deletes a name only while the
 * regular file found there has the expected pair.
 */
#include "os/file_identity.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "base/file_system_rule.hpp"

namespace kestrune::os {

namespace {

std::optional<struct stat> status_at(const std::filesystem::path& path) {
    struct stat status {};
    // A link is described itself, not its target, so it fails the regular-file test before
    // removal.
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

FileIdentity identity_of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

std::optional<FileIdentity> identity_at(const std::filesystem::path& path) {
    base::check_file_system_use("read a file's identity");
    const auto status = status_at(path);
    if (!status) {
        return std::nullopt;
    }
    return identity_of(*status);
}

bool remove_if_same_file(const std::filesystem::path& path, const FileIdentity& expected) {
    base::check_file_system_use("remove a file");
    const auto status = status_at(path);
    // Inode numbers repeat across devices, so both must match: device 5, inode 9 differs from
    // device 6, inode 9.
    if (!status || !S_ISREG(status->st_mode) || identity_of(*status) != expected) {
        return false;
    }
    // A refused unlink also gives false, just like a missing or different file.
    return ::unlink(path.c_str()) == 0;
}

}  // namespace kestrune::os
