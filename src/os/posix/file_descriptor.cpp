#include "os/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace kestrune::os::file_descriptor {
namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

}  // namespace

std::expected<int, std::error_code> create_exclusive(const std::filesystem::path& path) {
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return std::unexpected(last_error());
    return descriptor;
}

std::expected<int, std::error_code> create_unnamed(const std::filesystem::path& folder) {
#ifdef O_TMPFILE
    int descriptor = -1;
    do {
        descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor >= 0)
        return descriptor;
    // Kernels and file systems without unnamed files answer one of these; anything else is a real error.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
        return std::unexpected(std::make_error_code(std::errc::not_supported));
    return std::unexpected(last_error());
#else
    (void)folder;
    return std::unexpected(std::make_error_code(std::errc::not_supported));
#endif
}

std::expected<void, std::error_code> link_unnamed(int descriptor, const std::filesystem::path& path) {
    // Through the descriptor's entry in /proc, which needs no special right; like an exclusive create it
    // fails when anything at all is at the path.
    const std::string own = "/proc/self/fd/" + std::to_string(descriptor);
    if (::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return std::unexpected(last_error());
    // A file system that cannot refuse to replace in a rename: a second link, which cannot replace either,
    // then the first name goes.
    if (::link(from.c_str(), to.c_str()) != 0)
        return std::unexpected(last_error());
    ::unlink(from.c_str());
    return {};
}

std::expected<FileIdentity, std::error_code> identity(int descriptor, const std::filesystem::path&) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::unexpected(last_error());
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::expected<std::size_t, std::error_code> write_some(int descriptor, const std::uint8_t* data,
                                                       std::size_t size) {
    for (;;) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written >= 0)
            return static_cast<std::size_t>(written);
        if (errno != EINTR)
            return std::unexpected(last_error());
    }
}

std::expected<void, std::error_code> flush(int descriptor) {
    if (::fsync(descriptor) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> flush_data(int descriptor) {
    if (::fdatasync(descriptor) != 0)
        return std::unexpected(last_error());
    return {};
}

void start_write_back(int descriptor, std::uint64_t offset, std::uint64_t length) {
    // Only a head start for the flush that follows: a failure here comes back from that flush.
    (void)::sync_file_range(descriptor, static_cast<off_t>(offset), static_cast<off_t>(length),
                            SYNC_FILE_RANGE_WRITE);
}

std::expected<void, std::error_code> close(int descriptor) {
    // Linux releases the descriptor even when close reports EINTR, so it is never closed twice.
    if (::close(descriptor) != 0 && errno != EINTR)
        return std::unexpected(last_error());
    return {};
}

void flush_folder(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

}  // namespace kestrune::os::file_descriptor
