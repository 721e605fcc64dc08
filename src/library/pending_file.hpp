#pragma once
// A new file that gets its name only once all its bytes are written: until then it is an unnamed file in its
// folder where the system has them (Linux), else a file under a hidden temporary name beside where it will
// be. A crash, a kill or a failed write at any moment therefore never leaves a file cut short under a name
// the user sees: either the whole file has its name, or there is none (at worst a hidden temporary file).
// Naming never replaces anything that is at the name.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

#include "library/new_file.hpp"
#include "os/file_identity.hpp"

namespace kestrune::library {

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
    // Puts the bytes written on the disk; for a file that is to be named and reported saved.
    std::expected<void, std::error_code> flush_to_disk();
    // Gives the complete file the name `path` in the same folder. Fails with std::errc::file_exists when
    // anything is at the path; the file then stays pending, so another name can be tried.
    std::expected<void, std::error_code> name_as(const std::filesystem::path& path);
    const os::FileIdentity& identity() const { return identity_; }

  private:
    PendingFile(int descriptor, os::FileIdentity identity) : descriptor_(descriptor), identity_(identity) {}
    explicit PendingFile(NewFile hidden) : identity_(hidden.identity()), hidden_(std::move(hidden)) {}

    int descriptor_ = -1;  // the unnamed file's
    os::FileIdentity identity_;
    std::optional<NewFile> hidden_;  // where there are no unnamed files: the file under its hidden name
    bool named_ = false;
};

}  // namespace kestrune::library
