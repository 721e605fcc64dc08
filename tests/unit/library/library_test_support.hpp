#pragma once
// Small helpers for the library tests: file contents, folder listings, names and links a system may not
// allow, and fixtures for faults from outside (a folder that refuses new files, a full disk, a cap on file
// sizes). What depends on the system has a Linux and a Windows form (library_test_support_posix.cpp and
// library_test_support_windows.cpp); where a system cannot provide a fixture it gives the reason to skip
// with.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/call.hpp"
#include "bridge/command_table.hpp"
#include "library/settings_store.hpp"

namespace kestrune::library::testing {

// save_sample as the application runs it: its first step as the call arrives (the name, and the settings
// as they are then), then the file work that step gives, as the library worker runs it.
bridge::CommandOutcome save_in_two_steps(const SettingsStore& store, const base::RawInput& input);

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view content);
std::vector<std::uint8_t> bytes_of(std::string_view text);
// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);
// A label turned into a test name (letters and digits, everything else "_").
std::string test_name(std::string_view label);

// `stem` followed by a character that is not Unicode text: a byte that is not UTF-8 on Linux, an unpaired
// surrogate on Windows. As text (path_text) it reads `stem` followed by U+FFFD.
std::filesystem::path name_not_unicode(std::string_view stem);

// Whether the file system keeps the file name `name` exactly as it is (wine turns an unpaired surrogate into
// another character); false with the reason. Windows tries it in a scratch folder inside `scratch_parent`,
// removed again; Linux keeps any bytes.
bool keeps_file_name(const std::filesystem::path& scratch_parent, const std::filesystem::path& name,
                     std::string& why_not);

// Whether the file carries the system's hidden mark; nullopt where the system keeps none (Linux, where a
// leading dot is what hides a file).
std::optional<bool> marked_hidden(const std::filesystem::path& file);

// The system's text for a file whose folder does not exist, as the page reads it after "Couldn't save file: "
// (the C library's on Linux, the Win32 code's on Windows).
std::string missing_folder_text();
#ifdef _WIN32
// The system's own sentence for the Win32 error `code`, read independently of the code under test.
std::string windows_text(unsigned long code);
#endif

// Creates a new file holding `content`, the way another program would, only when nothing is at the path;
// false when something is.
bool create_new_file(const std::filesystem::path& file, std::string_view content);

// Makes `link` a symbolic link to `target` (which need not exist; `to_folder` says what it is meant to be,
// which Windows records in the link). Linux always can and throws if it cannot; false, with the reason in
// `why_not`, where the system does not let the test make one (Windows without developer mode, wine).
bool create_link(const std::filesystem::path& target, const std::filesystem::path& link, std::string& why_not,
                 bool to_folder = false);

// Makes a folder refuse new entries while it lives. On Linux, running as root, permission bits stop nothing,
// so the folder is marked immutable instead, or, where the file system cannot, mounted read-only onto itself.
// On Windows an access control entry denies everyone the adding of files and folders.
class LockedFolder {
  public:
    // nullopt, with the reason in `why_not`, when this machine allows neither way.
    static std::optional<LockedFolder> lock(const std::filesystem::path& folder, std::string& why_not);
    LockedFolder(LockedFolder&& other) noexcept;
    LockedFolder& operator=(LockedFolder&&) = delete;
    ~LockedFolder();

  private:
    enum class How { permissions, immutable, read_only_mount, access_list };
    LockedFolder(std::filesystem::path folder, How how) : folder_(std::move(folder)), how_(how) {}
    std::filesystem::path folder_;
    How how_;
};

// The file systems a small disk can have: tmpfs, or an image made by the system's mkfs (kept in memory on a
// tmpfs of its own) and mounted through a loop device, or, for the FAT32, exFAT and NTFS of USB sticks and
// external drives, through Debian's FUSE drivers (fusefat, exfat-fuse, ntfs-3g), as a desktop mounts them
// where the kernel has no driver of its own.
enum class DiskKind { tmpfs, ext4, xfs, btrfs, fat32, exfat, ntfs };
std::string kind_name(DiskKind kind);

// A small disk mounted on an empty folder while it lives, to make writes run out of space for real. Needs
// the right to mount (root on Linux) and, for the disk file systems, their mkfs and a loop device; Windows
// has no such disk for a test.
class SmallDisk {
  public:
    // nullopt, with the reason in `why_not`, when this machine does not let the test make or mount one.
    static std::optional<SmallDisk> mount(const std::filesystem::path& folder, std::uint64_t bytes,
                                          std::string& why_not, DiskKind kind = DiskKind::tmpfs);
    SmallDisk(SmallDisk&& other) noexcept;
    SmallDisk& operator=(SmallDisk&&) = delete;
    ~SmallDisk();
    // Writes a filler file until the disk holds no more; the disk is then full.
    void fill(const std::string& filler_name) const;
    // Allocates a filler file of all the disk's free space but about `free_bytes`.
    void fill_leaving(const std::string& filler_name, std::uint64_t free_bytes) const;

  private:
    SmallDisk(std::filesystem::path folder, std::filesystem::path image, std::string loop = {})
        : folder_(std::move(folder)), image_(std::move(image)), loop_(std::move(loop)) {}
    std::filesystem::path folder_;
    std::filesystem::path image_;  // the tmpfs that holds the disk image; empty for a tmpfs disk
    std::string loop_;             // the loop device a FUSE driver reads, where it needs one
};

// Caps the size of files this process may write while it lives (writes past it fail with "File too large").
class FileSizeLimit {
  public:
    // nullopt, with the reason in `why_not`, where the system has no such cap (Windows); on Linux a cap
    // that cannot be set throws.
    static std::optional<FileSizeLimit> cap(std::uint64_t bytes, std::string& why_not);
    FileSizeLimit(FileSizeLimit&& other) noexcept;
    FileSizeLimit& operator=(FileSizeLimit&&) = delete;
    ~FileSizeLimit();

  private:
    FileSizeLimit(std::uint64_t previous_soft, void (*previous_handler)(int))
        : previous_soft_(previous_soft), previous_handler_(previous_handler), active_(true) {}
    std::uint64_t previous_soft_ = 0;
    void (*previous_handler_)(int) = nullptr;
    bool active_ = false;
};

}  // namespace kestrune::library::testing
