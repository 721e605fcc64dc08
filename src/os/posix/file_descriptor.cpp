#include "os/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/file_system_rule.hpp"

namespace kestrune::os::file_descriptor {
namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

std::error_code error_of(int error) {
    return {error, std::generic_category()};
}

// Local disk file systems, which allocate space without writing it and keep what they promised.
bool is_local_disk(int descriptor) {
    constexpr long kExt = 0xEF53;
    constexpr long kXfs = 0x58465342;
    constexpr long kBtrfs = 0x9123683E;
    constexpr long kF2fs = 0xF2F52010;
    struct statfs status {};
    if (::fstatfs(descriptor, &status) != 0) {
        return false;
    }
    const long type = static_cast<long>(status.f_type);
    return type == kExt || type == kXfs || type == kBtrfs || type == kF2fs;
}

}  // namespace

std::expected<int, std::error_code> create_exclusive(const std::filesystem::path& path) {
    base::check_file_system_use("create a file");
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return std::unexpected(last_error());
    return descriptor;
}

std::expected<int, std::error_code> create_unnamed(const std::filesystem::path& folder) {
    base::check_file_system_use("create an unnamed file");
#ifdef O_TMPFILE
    int descriptor = -1;
    do {
        descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor >= 0)
        return descriptor;
    // Kernels and file systems without unnamed files answer one of these; anything else is a real error.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS)
        return std::unexpected(std::make_error_code(std::errc::not_supported));
    return std::unexpected(last_error());
#else
    (void)folder;
    return std::unexpected(std::make_error_code(std::errc::not_supported));
#endif
}

std::expected<void, std::error_code> link_unnamed(int descriptor, const std::filesystem::path& path) {
    base::check_file_system_use("name an unnamed file");
    // Through the descriptor's entry in /proc, which needs no special right; like an exclusive create it
    // fails when anything at all is at the path.
    const std::string own = "/proc/self/fd/" + std::to_string(descriptor);
    if (::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
    base::check_file_system_use("rename a file");
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return std::unexpected(last_error());
    // A file system that cannot refuse to replace in a rename: a second link, which cannot replace either,
    // then the first name goes. Should the process end between the two, the hidden first name is left as a
    // second link to the named file; the next start removes it (leftovers.hpp).
    if (::link(from.c_str(), to.c_str()) != 0) {
        // No hard links either (FAT, exFAT, many network and FUSE mounts): the caller takes another way.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EMLINK)
            return std::unexpected(std::make_error_code(std::errc::not_supported));
        return std::unexpected(last_error());
    }
    ::unlink(from.c_str());
    return {};
}

std::expected<void, std::error_code> rename_replacing(const std::filesystem::path& from,
                                                      const std::filesystem::path& to) {
    base::check_file_system_use("rename a file");
    if (::rename(from.c_str(), to.c_str()) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<FileIdentity, std::error_code> identity(int descriptor, const std::filesystem::path&) {
    base::check_file_system_use("read a file's identity");
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::unexpected(last_error());
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::expected<std::uint64_t, std::error_code> size_of(int descriptor) {
    base::check_file_system_use("read a file's size");
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::unexpected(last_error());
    return static_cast<std::uint64_t>(status.st_size);
}

std::expected<std::size_t, std::error_code> write_some(int descriptor, const std::uint8_t* data,
                                                       std::size_t size) {
    base::check_file_system_use("write a file");
    for (;;) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written >= 0)
            return static_cast<std::size_t>(written);
        if (errno != EINTR)
            return std::unexpected(last_error());
    }
}

std::expected<std::size_t, std::error_code> write_at(int descriptor, std::uint64_t offset,
                                                     const std::uint8_t* data, std::size_t size) {
    base::check_file_system_use("write a file");
    for (;;) {
        const ssize_t written = ::pwrite(descriptor, data, size, static_cast<off_t>(offset));
        if (written >= 0)
            return static_cast<std::size_t>(written);
        if (errno != EINTR)
            return std::unexpected(last_error());
    }
}

std::expected<std::size_t, std::error_code> read_at(int descriptor, std::uint64_t offset, std::uint8_t* data,
                                                    std::size_t size) {
    base::check_file_system_use("read a file");
    for (;;) {
        const ssize_t read = ::pread(descriptor, data, size, static_cast<off_t>(offset));
        if (read >= 0)
            return static_cast<std::size_t>(read);
        if (errno != EINTR)
            return std::unexpected(last_error());
    }
}

std::expected<void, std::error_code> reserve(int descriptor, std::uint64_t size) {
    base::check_file_system_use("reserve space for a file");
    if (!is_local_disk(descriptor))
        return std::unexpected(std::make_error_code(std::errc::not_supported));
    // fallocate (unlike posix_fallocate) never falls back to writing zeros: it allocates, or it fails. It is
    // no promise for every later write (btrfs copies on write and may still run out), so every write is
    // still checked.
    int result = 0;
    do {
        result = ::fallocate(descriptor, 0, 0, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return std::unexpected(last_error());
    return {};
}

bool try_lock(int descriptor) {
    base::check_file_system_use("lock a file");
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // A file system without locks (ENOLCK, EINVAL) has no holder to respect either.
    return result == 0 || errno != EWOULDBLOCK;  // EWOULDBLOCK is EAGAIN on Linux
}

std::expected<int, std::error_code> open_locked(const std::filesystem::path& path) {
    base::check_file_system_use("open a file");
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return std::unexpected(last_error());
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    if (!try_lock(descriptor)) {
        ::close(descriptor);
        return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
    }
    return descriptor;
}

bool on_local_disk(const std::filesystem::path& folder) {
    base::check_file_system_use("read a folder's file system");
    constexpr long kTmpfs = 0x01021994;
    constexpr long kOverlay = 0x794C7630;  // containers' own disks
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct statfs status {};
    const long type = ::fstatfs(descriptor, &status) == 0 ? static_cast<long>(status.f_type) : 0;
    const bool memory = type == kTmpfs || type == kOverlay;
    const bool local = memory || is_local_disk(descriptor);
    ::close(descriptor);
    return local;
}

void set_hidden(const std::filesystem::path&, bool) {}

std::expected<void, std::error_code> flush(int descriptor) {
    base::check_file_system_use("flush a file");
    if (::fsync(descriptor) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> flush_data(int descriptor) {
    base::check_file_system_use("flush a file");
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

std::expected<void, std::error_code> flush_folder(const std::filesystem::path& folder) {
    base::check_file_system_use("flush a folder");
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::unexpected(last_error());
    }
    const int result = ::fsync(descriptor);
    const int error = errno;
    ::close(descriptor);
    // Folders that cannot be flushed answer EINVAL (some FUSE and network file systems) or EROFS; that is
    // the file system's way, not a failing disk.
    if (result != 0 && error != EINVAL && error != EROFS && error != ENOSYS && error != EOPNOTSUPP &&
        error != EBADF) {
        return std::unexpected(error_of(error));
    }
    return {};
}

}  // namespace kestrune::os::file_descriptor
