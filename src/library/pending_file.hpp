#pragma once
// A new file that gets its name only once all its bytes are written: until then it is an unnamed file in its
// folder where the system has them (Linux on most local disks), else a file under a hidden temporary name,
// ".kestrune-<random>.part", beside where it will be. A crash, a kill or a failed write at any moment
// therefore never leaves a file cut short under a name the user sees: either the whole file has its name, or
// there is none (at worst a hidden temporary file, which the next start removes: leftovers.hpp).
//
// Naming never replaces anything that is at the name, in the strongest way the folder's file system offers:
//   1. an unnamed file is linked to its name, which fails when anything is there;
//   2. a hidden file is renamed without replacing (RENAME_NOREPLACE, or a second link and an unlink);
//   3. where the file system has neither (FAT32, exFAT, many network and FUSE mounts), the name is first
//      taken with an empty file created exclusively, which fails when anything is there; then, once that
//      placeholder is seen still empty and still ours, the hidden file is renamed over it. Two gaps remain
//      that such a file system leaves no way to close: a program that opens our placeholder and writes into
//      it in the instant between that look and the rename loses what it wrote, and a process killed in that
//      same instant leaves the empty placeholder under the name.
// A hidden file carries this process's advisory lock while it is pending, so a clean-up can tell it from a
// leftover, and on Windows the hidden mark.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "library/new_file.hpp"
#include "os/file_identity.hpp"

namespace kestrune::library {

inline constexpr std::string_view kTemporaryPrefix = ".kestrune-";
inline constexpr std::string_view kTemporarySuffix = ".part";
// The random part of the name, in lower-case hexadecimal digits; the clean-up knows the name by it too.
inline constexpr std::size_t kTemporaryDigits = 16;

class PendingFile {
  public:
    // A pending file in `folder`; the system's error when none can be created there.
    static std::expected<PendingFile, std::error_code> create(const std::filesystem::path& folder);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // An unnamed file goes with its descriptor; a hidden temporary file is removed.
    ~PendingFile();

    // With `write_back`, the system is asked to start writing each piece to the disk as soon as it is
    // written, so that flush_to_disk finds little left.
    std::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes,
                                                   bool write_back = false);
    // Writes all of `bytes` at `offset`.
    std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                                                  bool write_back = false);
    // Reads up to `into.size()` bytes from `offset`; gives how many were read (0 at the end). Only before
    // the file is named.
    std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, std::span<std::uint8_t> into);
    // Reserves the space of `size` bytes where the file system can (file_descriptor::reserve).
    std::expected<void, std::error_code> reserve(std::uint64_t size);
    // Puts the bytes written on the disk; for a file that is to be named and reported saved.
    std::expected<void, std::error_code> flush_to_disk();
    // Gives the complete file the name `path` (on the same disk). Fails with std::errc::file_exists when
    // anything is at the path; the file then stays pending, so another name can be tried. After a failure of
    // another kind the file can no longer be named.
    std::expected<void, std::error_code> name_as(const std::filesystem::path& path);
    const os::FileIdentity& identity() const { return identity_; }
    // The hidden temporary name, for a file that has one.
    std::optional<std::filesystem::path> temporary_path() const;

  private:
    PendingFile(int descriptor, os::FileIdentity identity) : descriptor_(descriptor), identity_(identity) {}
    explicit PendingFile(NewFile hidden) : identity_(hidden.identity()), hidden_(std::move(hidden)) {}

    std::expected<void, std::error_code> name_hidden_as(const std::filesystem::path& path);
    int open_descriptor() const { return hidden_ ? hidden_->descriptor() : descriptor_; }

    int descriptor_ = -1;  // the unnamed file's
    os::FileIdentity identity_;
    std::optional<NewFile> hidden_;  // where there are no unnamed files: the file under its hidden name
    bool named_ = false;
};

// The hidden temporary files of the pending files alive in this process, for an end that cannot wait for
// their writers: it removes what it can of them (remove_pending_temporaries), the next start the rest.
std::vector<std::filesystem::path> pending_temporaries();
// Removes those files (only while each is still the file this process created); gives what it could not.
std::vector<std::filesystem::path> remove_pending_temporaries();

}  // namespace kestrune::library
