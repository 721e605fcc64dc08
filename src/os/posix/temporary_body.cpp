#include "os/temporary_body.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kestrune::os {

namespace {

#ifdef O_TMPFILE
// Local disk file systems, which allocate the whole size up front and name an unnamed file in place.
// Network and memory file systems are left out: tmpfs would zero the whole size up front on the caller's
// thread, and a remote one can still fail a write long after the space was granted.
bool on_local_disk(int folder) {
    constexpr long kExt = 0xEF53;
    constexpr long kXfs = 0x58465342;
    constexpr long kBtrfs = 0x9123683E;
    constexpr long kF2fs = 0xF2F52010;
    struct statfs status {};
    if (::fstatfs(folder, &status) != 0) {
        return false;
    }
    const long type = static_cast<long>(status.f_type);
    return type == kExt || type == kXfs || type == kBtrfs || type == kF2fs;
}

int open_unnamed_file(const std::filesystem::path& folder) {
    const int folder_descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_descriptor < 0) {
        return -1;
    }
    int descriptor = -1;
    if (on_local_disk(folder_descriptor)) {
        do {
            descriptor = ::openat(folder_descriptor, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        } while (descriptor < 0 && errno == EINTR);
    }
    ::close(folder_descriptor);
    return descriptor;
}
#endif

constexpr std::string_view kSaveFailure = "Couldn't save file: ";

std::unexpected<base::CommandError> save_failure(int error) {
    return base::fail(std::string(kSaveFailure) + std::error_code(error, std::generic_category()).message());
}

}  // namespace

std::unique_ptr<TemporaryBody> TemporaryBody::create(const std::filesystem::path& folder, std::uint64_t size,
                                                     Durability durability) {
#ifdef O_TMPFILE
    if (size == 0 || size > static_cast<std::uint64_t>(SIZE_MAX)) {
        return nullptr;
    }
    const int descriptor = open_unnamed_file(folder);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat status {};
    // fallocate (unlike posix_fallocate) never falls back to writing zeros: it allocates, or it fails, so a
    // disk that cannot take the body refuses it before anything is read. It is no promise for every later
    // write (btrfs copies on write and may still run out), which is why parts are written, never mapped.
    const bool allocated = ::fallocate(descriptor, 0, 0, static_cast<off_t>(size)) == 0;
    void* mapping = MAP_FAILED;
    if (allocated && ::fstat(descriptor, &status) == 0) {
        // Read-only: reading never needs new space, and nothing writes through it.
        mapping = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, descriptor, 0);
    }
    if (mapping == MAP_FAILED) {
        ::close(descriptor);
        return nullptr;
    }
    const FileIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                                static_cast<std::uint64_t>(status.st_ino)};
    return std::unique_ptr<TemporaryBody>(new TemporaryBody(descriptor, static_cast<std::uint8_t*>(mapping),
                                                            static_cast<std::size_t>(size), identity,
                                                            durability == Durability::saved));
#else
    (void)folder;
    (void)size;
    (void)durability;
    return nullptr;
#endif
}

TemporaryBody::~TemporaryBody() {
    if (mapping_ != nullptr) {
        ::munmap(mapping_, size_);
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);  // an unnamed file goes with its last descriptor
    }
}

std::span<std::uint8_t> TemporaryBody::bytes() {
    return {mapping_, size_};
}

std::span<std::uint8_t> TemporaryBody::receive(std::uint64_t offset, std::uint64_t length) {
    base::Bytes& buffer = receiving_[offset];
    if (spare_.size() == length) {
        buffer = std::move(spare_);  // parts are mostly of one size: memory already touched is reused
    } else {
        buffer = base::Bytes::allocate(static_cast<std::size_t>(length));
    }
    return buffer.span();
}

base::Result<void> TemporaryBody::store(std::uint64_t offset) {
    const auto part = receiving_.find(offset);
    if (part == receiving_.end()) {
        return save_failure(EINVAL);
    }
    base::Bytes buffer = std::move(part->second);
    receiving_.erase(part);
    std::span<const std::uint8_t> rest = std::as_const(buffer).span();
    std::uint64_t at = offset;
    while (!rest.empty()) {
        const ssize_t written = ::pwrite(descriptor_, rest.data(), rest.size(), static_cast<off_t>(at));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return save_failure(written < 0 ? errno : EIO);
        }
        rest = rest.subspan(static_cast<std::size_t>(written));
        at += static_cast<std::uint64_t>(written);
    }
    if (write_back_) {
        // The disk starts on the part now, so the flush before the file is named finds little left.
        (void)::sync_file_range(descriptor_, static_cast<off_t>(offset), static_cast<off_t>(at - offset),
                                SYNC_FILE_RANGE_WRITE);
    }
    spare_ = std::move(buffer);
    return {};
}

std::expected<void, std::error_code> TemporaryBody::flush_to_disk() {
    if (::fdatasync(descriptor_) != 0) {
        return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    return {};
}

std::expected<void, std::error_code> TemporaryBody::name_as(const std::filesystem::path& path) {
    if (named_) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    // Naming an unnamed file goes through its descriptor's entry in /proc; like an exclusive create it
    // fails when anything at all is at the path.
    const std::string own = "/proc/self/fd/" + std::to_string(descriptor_);
    if (::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    named_ = true;
    return {};
}

}  // namespace kestrune::os
