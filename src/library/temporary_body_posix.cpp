#include "library/temporary_body.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace kestrune::library {

namespace {

#ifdef O_TMPFILE
// Local disk file systems whose fallocate reserves real blocks, so writes into the mapping can never meet a
// full disk. Network and memory file systems are left out: tmpfs would zero the whole size up front on the
// caller's thread, and a remote one can still fail a write long after the space was granted.
bool reserves_blocks(int folder) {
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
    if (reserves_blocks(folder_descriptor)) {
        do {
            descriptor = ::openat(folder_descriptor, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        } while (descriptor < 0 && errno == EINTR);
    }
    ::close(folder_descriptor);
    return descriptor;
}
#endif

constexpr std::uint64_t kPage = 4096;

}  // namespace

std::unique_ptr<TemporaryBody> TemporaryBody::create(const std::filesystem::path& folder,
                                                     std::uint64_t size) {
#ifdef O_TMPFILE
    if (size == 0 || size > static_cast<std::uint64_t>(SIZE_MAX)) {
        return nullptr;
    }
    const int descriptor = open_unnamed_file(folder);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat status {};
    // fallocate (unlike posix_fallocate) never falls back to writing zeros: it reserves, or it fails.
    const bool reserved = ::fallocate(descriptor, 0, 0, static_cast<off_t>(size)) == 0;
    void* mapping = MAP_FAILED;
    if (reserved && ::fstat(descriptor, &status) == 0) {
        mapping = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED,
                         descriptor, 0);
    }
    if (mapping == MAP_FAILED) {
        ::close(descriptor);
        return nullptr;
    }
    const FileIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                                static_cast<std::uint64_t>(status.st_ino)};
    return std::unique_ptr<TemporaryBody>(new TemporaryBody(descriptor, static_cast<std::uint8_t*>(mapping),
                                                            static_cast<std::size_t>(size), identity));
#else
    (void)folder;
    (void)size;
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

void TemporaryBody::settle(std::uint64_t offset, std::uint64_t length) {
    // Only whole pages inside the range: a page shared with a part still arriving stays mapped.
    const std::uint64_t first = (offset + kPage - 1) / kPage * kPage;
    const std::uint64_t end = std::min<std::uint64_t>(offset + length, size_) / kPage * kPage;
    if (end > first) {
        // For a shared file mapping this only unmaps: the bytes stay in the file.
        (void)::madvise(mapping_ + first, static_cast<std::size_t>(end - first), MADV_DONTNEED);
    }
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

}  // namespace kestrune::library
