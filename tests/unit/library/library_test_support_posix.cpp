// The Linux forms of the library tests' fault fixtures: permission bits or the immutable flag, a tmpfs
// mount, and the file size resource limit.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "library_test_support.hpp"

namespace kestrune::library::testing {

// The byte 0xFF occurs nowhere in valid UTF-8, so "kick" gives a five-byte name that cannot be
// decoded as text. Linux takes the bytes as they are.
std::filesystem::path name_not_unicode(std::string_view stem) {
    return std::string(stem) + "\xFF";
}

bool keeps_file_name(const std::filesystem::path&, const std::filesystem::path&, std::string&) {
    return true;
}

std::optional<bool> marked_hidden(const std::filesystem::path&) {
    return std::nullopt;
}

bool create_new_file(const std::filesystem::path& file, std::string_view content) {
    // O_CREAT with O_EXCL checks and creates in one step: an existing file, or even a dangling
    // symbolic link, makes the open fail and stays untouched. A short write also gives false, with
    // the new file left in place.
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
    // The overload without an error code throws on failure, so the caller never sees false here.
    // The target is stored as given, without a check that it exists.
    std::filesystem::create_symlink(target, link);
    return true;
}

namespace {

// Reads the folder's inode flags, changes the immutable bit alone and writes them back, so other
// flags survive. False when the folder cannot be opened, the file system has no such flags, or the
// process may not set them; lock() then tries a mount.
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
    // Permission bits bind only a process that is not root. Mode 0500 still lets the owner list
    // and enter the folder, but not add or remove entries.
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
        // Linux ignores MS_RDONLY on the call that creates a bind mount, so a second call, a
        // remount, is needed to make it read-only. If that fails, the writable bind mount is taken
        // off again before giving up.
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

// Undoes the one measure that lock() took, as recorded in how_. An empty path means the object was
// moved from, and the lock now belongs to another object.
LockedFolder::~LockedFolder() {
    if (folder_.empty()) {
        return;
    }
    if (how_ == How::immutable) {
        set_immutable(folder_, false);
    } else if (how_ == How::read_only_mount) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    } else {
        // The error code overload keeps a failure, such as a folder already deleted, from throwing
        // out of a destructor, which would end the program. The owner gets full access back, not
        // the exact earlier mode.
        std::error_code ignored;
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ignored);
    }
}

std::string kind_name(DiskKind kind) {
    // Indexed by the enum's value, so the order must match DiskKind. For ext4, xfs and btrfs the
    // name also completes the "mkfs." command and the image's file name, so it must stay the
    // tool's own suffix.
    constexpr const char* kNames[] = {"tmpfs", "ext4", "xfs", "btrfs", "fat32", "exfat", "ntfs"};
    return kNames[static_cast<int>(kind)];
}

namespace {

// Runs a shell command quietly; true when it succeeded.
bool run_quietly(const std::string& command) {
    // The redirections are appended to the text, so in a compound command they would cover just
    // its last part; pass one simple command at a time.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and gives its first line of output; empty when it failed.
std::string first_line_of(const std::string& command) {
    std::string line;
    if (FILE* out = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, out) != nullptr) {
            line = buffer;
        }
        // A failing command clears the line even if it printed something, so a non-empty result
        // means success. The buffer takes at most 255 characters of the line.
        if (::pclose(out) != 0) {
            line.clear();
        }
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

bool is_fuse_kind(DiskKind kind) {
    return kind == DiskKind::fat32 || kind == DiskKind::exfat || kind == DiskKind::ntfs;
}

// The tools that make and mount each FUSE kind, and the commands themselves.
struct FuseTools {
    std::string make;
    std::string mounter;
};

// Call it only for kinds that is_fuse_kind accepts: the default branch answers with the NTFS tools
// for whatever else comes in.
FuseTools fuse_tools(DiskKind kind) {
    switch (kind) {
        case DiskKind::fat32:
            return {"mkfs.vfat", "fusefat"};
        case DiskKind::exfat:
            return {"mkfs.exfat", "mount.exfat-fuse"};
        default:
            return {"mkntfs", "ntfs-3g"};
    }
}

}  // namespace

// Builds the disk in layers: a tmpfs as holder, an image file in it, a file system in the image,
// and a mount of that on the folder. No SmallDisk exists until the last layer stands, so each
// earlier exit must undo the layers made so far itself.
std::optional<SmallDisk> SmallDisk::mount(const std::filesystem::path& folder, std::uint64_t bytes,
                                          std::string& why_not, DiskKind kind) {
    std::filesystem::create_directories(folder);
    if (kind == DiskKind::tmpfs) {
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why_not = "this machine does not let the test mount a small tmpfs: " +
                      std::string(std::strerror(errno));
            return std::nullopt;
        }
        // The empty image path tells the destructor that the folder itself is the only mount.
        return SmallDisk(folder, {});
    }
    const std::string name = kind_name(kind);
    // FUSE kinds are checked further down, because their tools are not named after the kind: fat32
    // is made by mkfs.vfat.
    if (!is_fuse_kind(kind) && !run_quietly("command -v mkfs." + name)) {
        why_not = "mkfs." + name + " is not installed (scripts/install-deps installs it)";
        return std::nullopt;
    }
    // The image lives in memory, on a tmpfs of its own, so writing and unmounting it never waits for a
    // real disk; it is sparse, so only what mkfs and the test write takes room there.
    const std::filesystem::path holder = folder.string() + ".image";
    std::filesystem::create_directories(holder);
    // The holder gets 16 MiB more than the disk, so the image can fill completely without the
    // holder running out first: a 64 MiB disk gets an 80 MiB tmpfs.
    const std::string holder_options = "size=" + std::to_string(bytes + (std::uint64_t{16} << 20));
    if (::mount("tmpfs", holder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, holder_options.c_str()) != 0) {
        why_not = "this machine does not let the test mount a tmpfs for the disk image: " +
                  std::string(std::strerror(errno));
        return std::nullopt;
    }
    const std::filesystem::path image = holder / (name + ".img");
    auto unmount_holder = [&holder] { ::umount2(holder.c_str(), MNT_DETACH); };
    const int descriptor = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool sized = descriptor >= 0 && ::ftruncate(descriptor, static_cast<off_t>(bytes)) == 0;
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    if (!sized) {
        unmount_holder();
        throw std::runtime_error("cannot make the disk image " + image.string());
    }
    if (is_fuse_kind(kind)) {
        const FuseTools tools = fuse_tools(kind);
        if (!run_quietly("command -v " + tools.mounter) || !run_quietly("command -v " + tools.make)) {
            unmount_holder();
            why_not = tools.make + " or " + tools.mounter +
                      " is not installed (scripts/install-deps installs them)";
            return std::nullopt;
        }
        const std::string quoted_image = "'" + image.string() + "'";
        const std::string quoted_folder = "'" + folder.string() + "'";
        // The kind picks the command line; -F 32 forces FAT32, since mkfs.vfat otherwise chooses
        // the FAT size from the size of the disk.
        const std::string make = kind == DiskKind::fat32   ? "mkfs.vfat -F 32 " + quoted_image
                                 : kind == DiskKind::exfat ? "mkfs.exfat " + quoted_image
                                                           : "mkntfs -F -Q " + quoted_image;
        if (!run_quietly(make)) {
            unmount_holder();
            why_not = tools.make + " could not make a " + std::to_string(bytes >> 20) + " MiB file system";
            return std::nullopt;
        }
        std::string loop;
        bool mounted = false;
        if (kind == DiskKind::exfat) {
            // exfat-fuse reads a block device only.
            loop = first_line_of("losetup -f --show " + quoted_image);
            // An empty name means losetup failed, and the mount is then not tried.
            mounted = !loop.empty() && run_quietly("mount.exfat-fuse '" + loop + "' " + quoted_folder);
        } else if (kind == DiskKind::fat32) {
            mounted = run_quietly("fusefat -o rw+ " + quoted_image + " " + quoted_folder);
        } else {
            mounted = run_quietly("ntfs-3g " + quoted_image + " " + quoted_folder);
        }
        if (!mounted) {
            // The loop device was attached by hand, so it must be detached by hand, and before the
            // holder with its image goes.
            if (!loop.empty()) {
                run_quietly("losetup -d '" + loop + "'");
            }
            unmount_holder();
            why_not = "this machine does not let the test mount a " + name + " image through " +
                      tools.mounter + " (it needs root and /dev/fuse)";
            return std::nullopt;
        }
        // `loop` is empty except for exFAT, and the destructor detaches a device only when it has
        // a name.
        return SmallDisk(folder, holder, loop);
    }
    // The force option lets mkfs proceed without asking; mkfs.ext4 spells it -F, while mkfs.xfs
    // and mkfs.btrfs use -f.
    const std::string force = kind == DiskKind::ext4 ? " -F" : " -f";
    if (!run_quietly("mkfs." + name + " -q" + force + " '" + image.string() + "'")) {
        unmount_holder();
        why_not = "mkfs." + name + " could not make a " + std::to_string(bytes >> 20) + " MiB file system";
        return std::nullopt;
    }
    if (!run_quietly("mount -o loop '" + image.string() + "' '" + folder.string() + "'")) {
        unmount_holder();
        why_not = "this machine does not let the test mount a " + name + " image through a loop device";
        return std::nullopt;
    }
    // No loop name is kept: "mount -o loop" attached the device itself, and umount frees it.
    return SmallDisk(folder, holder);
}

// Takes the layers down from the top: the disk, then the loop device, then the holder. The image
// is in use until the disk above it is unmounted.
SmallDisk::~SmallDisk() {
    if (folder_.empty()) {
        return;
    }
    if (image_.empty()) {
        ::umount2(folder_.c_str(), MNT_DETACH);
        return;
    }
    // umount releases the loop device too (and ends a FUSE driver); a lazy unmount as the fallback still
    // lets the image go.
    if (!run_quietly("umount '" + folder_.string() + "'")) {
        run_quietly("umount -l '" + folder_.string() + "'");
    }
    if (!loop_.empty()) {
        run_quietly("losetup -d '" + loop_ + "'");
    }
    ::umount2(image_.c_str(), MNT_DETACH);  // the tmpfs that held the image, and the image with it
}

void SmallDisk::fill_leaving(const std::string& filler_name, std::uint64_t free_bytes) const {
    struct statvfs status {};
    if (::statvfs(folder_.c_str(), &status) != 0) {
        throw std::runtime_error("cannot read the small disk's free space");
    }
    // f_bavail counts the blocks open to ordinary users, without those reserved for root, in units
    // of f_frsize: 1000 blocks of 4096 bytes are 4,096,000 bytes. With no more than `free_bytes`
    // available, no filler is created.
    const std::uint64_t available = std::uint64_t{status.f_bavail} * status.f_frsize;
    if (available <= free_bytes) {
        return;
    }
    const int descriptor =
        ::open((folder_ / filler_name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        throw std::runtime_error("cannot create the filler file");
    }
    // The free space a file system reports can be more than a file can take (btrfs keeps some back for its
    // metadata): a filler that does not fit is tried smaller.
    constexpr std::uint64_t kStep = std::uint64_t{4} << 20;
    std::uint64_t size = available - free_bytes;
    int allocated = -1;
    // fallocate reserves blocks without writing data. Only ENOSPC leads to a smaller try: 10 MiB
    // is followed by 6 and then 2, and as 2 is not above the 4 MiB step, a failure there ends the
    // loop and throws.
    while ((allocated = ::fallocate(descriptor, 0, 0, static_cast<off_t>(size))) != 0 && errno == ENOSPC &&
           size > kStep) {
        size -= kStep;
    }
    // Saved first, because close may change errno before the message is built.
    const int error = errno;
    ::close(descriptor);
    if (allocated != 0) {
        throw std::runtime_error("cannot allocate the filler file: " + std::string(std::strerror(error)));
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
    // Each failed write halves the piece, from 4096 down to 1 and then 0, which ends the loop. A
    // short write counts as progress and keeps the size, so the next try meets the full disk.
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
    // Only the soft limit changes. The hard limit stays, so the destructor can raise the soft one
    // again without privileges.
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        // No object exists yet to restore the handler, so it is put back before the throw.
        std::signal(SIGXFSZ, previous_handler);
        throw std::runtime_error("cannot limit file sizes: " + std::string(std::strerror(errno)));
    }
    return FileSizeLimit(previous_soft, previous_handler);
}

// The old limit returns before the old handler, so SIGXFSZ stays ignored for as long as the cap
// applies. A moved-from object is inactive and leaves both alone.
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

std::string missing_folder_text() {
    // The C library's untranslated text for ENOENT.
    return "No such file or directory";
}

}  // namespace kestrune::library::testing
