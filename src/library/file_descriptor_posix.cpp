/*
 * Wraps the POSIX calls for creating, identifying, writing, flushing and closing a file, and
 * reports failures as error codes. Callers get a raw descriptor from create_exclusive, own it, and
 * must pass it to close themselves. A folder flush reports nothing back.
 */
#include "library/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrune::library::file_descriptor {
namespace {

// Must run straight after the failing call, since a later library call may overwrite errno.
std::error_code last_error() {
    return {errno, std::generic_category()};
}

}  // namespace

std::expected<int, std::error_code> create_exclusive(const std::filesystem::path& path) {
    int descriptor = -1;
    do {
        // O_CREAT with O_EXCL makes the existence check and the creation one atomic step;
        // O_CLOEXEC keeps the descriptor out of programs started by exec.
        descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return std::unexpected(last_error());
    return descriptor;
}

std::expected<FileIdentity, std::error_code> identity(int descriptor, const std::filesystem::path&) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::unexpected(last_error());
    // An inode number is unique only within its device, so both are needed.
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::expected<std::size_t, std::error_code> write_some(int descriptor, const std::uint8_t* data,
                                                       std::size_t size) {
    for (;;) {
        const ssize_t written = ::write(descriptor, data, size);
        // May be fewer bytes than asked for; the caller has to write the rest.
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

}  // namespace kestrune::library::file_descriptor
