#pragma once
// Small helpers for the library tests: file contents, folder listings, a folder that refuses new files and a
// cap on file sizes that makes writes fail part way.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::library::testing {

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view content);
std::vector<std::uint8_t> bytes_of(std::string_view text);
// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);
// A label turned into a test name (letters and digits, everything else "_").
std::string test_name(std::string_view label);

// Makes a folder refuse new entries while it lives. Running as root, permission bits stop nothing, so the
// folder is marked immutable instead, or, where the file system cannot, mounted read-only onto itself.
class LockedFolder {
  public:
    // nullopt, with the reason in `why_not`, when this machine allows neither way.
    static std::optional<LockedFolder> lock(const std::filesystem::path& folder, std::string& why_not);
    LockedFolder(LockedFolder&& other) noexcept;
    LockedFolder& operator=(LockedFolder&&) = delete;
    ~LockedFolder();

  private:
    enum class How { permissions, immutable, read_only_mount };
    LockedFolder(std::filesystem::path folder, How how) : folder_(std::move(folder)), how_(how) {}
    std::filesystem::path folder_;
    How how_;
};

// A tiny memory-backed disk (tmpfs) mounted on an empty folder while it lives, to make writes run out of
// space for real. Needs the right to mount (root).
class SmallDisk {
  public:
    // nullopt, with the reason in `why_not`, when this machine does not let the test mount one.
    static std::optional<SmallDisk> mount(const std::filesystem::path& folder, std::uint64_t bytes,
                                          std::string& why_not);
    SmallDisk(SmallDisk&& other) noexcept;
    SmallDisk& operator=(SmallDisk&&) = delete;
    ~SmallDisk();
    // Writes a filler file until the disk holds no more; the disk is then full.
    void fill(const std::string& filler_name) const;

  private:
    explicit SmallDisk(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path folder_;
};

// Caps the size of files this process may write (writes past it fail with "File too large").
class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t bytes);
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit();

  private:
    std::uint64_t previous_soft_ = 0;
    void (*previous_handler_)(int) = nullptr;
};

}  // namespace kestrune::library::testing
