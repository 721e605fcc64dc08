// The Linux forms of the library tests' fault fixtures: permission bits or the immutable flag, a tmpfs
// mount, and the file size resource limit.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "library_test_support.hpp"

namespace kestrune::library::testing {

std::filesystem::path name_not_unicode(std::string_view stem) {
    return std::string(stem) + "\xFF";
}

bool keeps_file_name(const std::filesystem::path&, const std::filesystem::path&, std::string&) {
    return true;
}

bool create_new_file(const std::filesystem::path& file, std::string_view content) {
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return false;
    }
    const bool written =
        ::write(descriptor, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(descriptor);
    return written;
}

bool create_link(const std::filesystem::path& target, const std::filesystem::path& link, std::string&, bool) {
    std::filesystem::create_symlink(target, link);
    return true;
}

namespace {

bool set_immutable(const std::filesystem::path& folder, bool on) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    return done;
}

}  // namespace

std::optional<LockedFolder> LockedFolder::lock(const std::filesystem::path& folder, std::string& why_not) {
    if (::geteuid() != 0) {
        std::filesystem::permissions(folder,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        return LockedFolder(folder, How::permissions);
    }
    if (set_immutable(folder, true)) {
        return LockedFolder(folder, How::immutable);
    }
    // Otherwise a read-only bind mount of the folder onto itself.
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0) {
        if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
            return LockedFolder(folder, How::read_only_mount);
        }
        ::umount2(folder.c_str(), MNT_DETACH);
    }
    why_not =
        "running as root, where permission bits do not stop writes, and this machine lets the test neither "
        "mark a folder immutable nor mount it read-only";
    return std::nullopt;
}

LockedFolder::~LockedFolder() {
    if (folder_.empty()) {
        return;
    }
    if (how_ == How::immutable) {
        set_immutable(folder_, false);
    } else if (how_ == How::read_only_mount) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    } else {
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    }
}

std::optional<SmallDisk> SmallDisk::mount(const std::filesystem::path& folder, std::uint64_t bytes,
                                          std::string& why_not) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why_not =
            "this machine does not let the test mount a small tmpfs: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    return SmallDisk(folder);
}

SmallDisk::~SmallDisk() {
    if (!folder_.empty()) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

void SmallDisk::fill(const std::string& filler_name) const {
    const int descriptor =
        ::open((folder_ / filler_name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        throw std::runtime_error("cannot create the filler file");
    }
    const std::string block(4096, 'f');
    std::size_t piece = block.size();
    while (piece > 0) {
        if (::write(descriptor, block.data(), piece) < 0) {
            piece /= 2;  // the last blocks of the disk are taken in smaller pieces
        }
    }
    ::close(descriptor);
}

// Linux always has the cap: failing to set it fails the test rather than skipping it.
std::optional<FileSizeLimit> FileSizeLimit::cap(std::uint64_t bytes, std::string&) {
    // Going past the limit also raises SIGXFSZ, which would end the test program.
    void (*const previous_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const std::uint64_t previous_soft = limit.rlim_cur;
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::signal(SIGXFSZ, previous_handler);
        throw std::runtime_error("cannot limit file sizes: " + std::string(std::strerror(errno)));
    }
    return FileSizeLimit(previous_soft, previous_handler);
}

FileSizeLimit::~FileSizeLimit() {
    if (!active_) {
        return;
    }
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = previous_soft_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous_handler_);
}

}  // namespace kestrune::library::testing
