#include "os/file_identity.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace kestrune::os {

namespace {

std::optional<struct stat> status_at(const std::filesystem::path& path) {
    struct stat status {};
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
    const auto status = status_at(path);
    if (!status) {
        return std::nullopt;
    }
    return identity_of(*status);
}

bool remove_if_same_file(const std::filesystem::path& path, const FileIdentity& expected) {
    const auto status = status_at(path);
    if (!status || !S_ISREG(status->st_mode) || identity_of(*status) != expected) {
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

}  // namespace kestrune::os
