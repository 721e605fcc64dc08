#include "library/new_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace kestrune::library {

namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Linux writes at most about 2 GiB per call; smaller steps keep every call well inside that.
constexpr std::size_t kLargestWrite = std::size_t{1} << 30;

}  // namespace

std::expected<NewFile, std::error_code> NewFile::create(const std::filesystem::path& path) {
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        return std::unexpected(last_error());
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const auto error = last_error();
        ::close(descriptor);
        ::unlink(path.c_str());  // the empty file this call created a moment ago
        return std::unexpected(error);
    }
    return NewFile(
        descriptor, path,
        FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)});
}

NewFile::NewFile(NewFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      identity_(other.identity_),
      keep_(std::exchange(other.keep_, true)) {}

NewFile::~NewFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    if (!keep_ && !path_.empty()) {
        remove_if_same_file(path_, identity_);
    }
}

std::expected<void, std::error_code> NewFile::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t step = std::min(bytes.size(), kLargestWrite);
        const ssize_t written = ::write(descriptor_, bytes.data(), step);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        if (written == 0) {
            return std::unexpected(std::make_error_code(std::errc::io_error));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, std::error_code> NewFile::flush_to_disk() {
    if (::fsync(descriptor_) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<void, std::error_code> NewFile::close() {
    const int descriptor = std::exchange(descriptor_, -1);
    // The descriptor is released even when close reports an error, so it is never closed twice.
    if (descriptor >= 0 && ::close(descriptor) != 0 && errno != EINTR) {
        return std::unexpected(last_error());
    }
    return {};
}

void flush_folder_to_disk(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

}  // namespace kestrune::library
