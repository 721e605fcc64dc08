#pragma once
// A file that this process has just created and therefore owns: opened only when nothing at all was at its
// path (exclusive creation), so an existing file is never replaced or cut short. Until `keep` is called the
// file is removed again when the object ends (only while the name still leads to it), so a failed write
// leaves nothing half written behind.
//
// It talks to the operating system through file_descriptor and file_identity (exclusive creation, write,
// flush, which file a name leads to); everything else goes through std::filesystem.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

#include "os/file_identity.hpp"

namespace kestrune::library {

// Writes all of `bytes` to the file open as `descriptor`, at its position, or at `offset` when one is given.
// With `write_back`, in pieces small enough for the disk to start on one (its write-back is started) while
// the next is copied.
std::expected<void, std::error_code> write_whole(int descriptor, std::span<const std::uint8_t> bytes,
                                                 bool write_back, std::optional<std::uint64_t> offset = {});

class NewFile {
  public:
    // Fails with std::errc::file_exists when anything (a file, a folder, a link, even a dangling one) is at
    // the path; with the system's error otherwise.
    static std::expected<NewFile, std::error_code> create(const std::filesystem::path& path);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    const std::filesystem::path& path() const { return path_; }
    // The file created, whatever later happens to its name.
    const os::FileIdentity& identity() const { return identity_; }

    // Writes all of `bytes` (write_whole).
    std::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes,
                                                   bool write_back = false);
    // Writes all of `bytes` at `offset` (write_whole).
    std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes,
                                                  bool write_back = false);
    // Reads up to `into.size()` bytes from `offset`; gives how many were read (0 at the end).
    std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, std::span<std::uint8_t> into);
    // Takes the file's advisory lock (file_descriptor::try_lock), held until the file is closed.
    bool lock();
    int descriptor() const { return descriptor_; }
    // Asks the system to put the written bytes on the disk before returning.
    std::expected<void, std::error_code> flush_to_disk();
    // Closes the descriptor; late write errors that the system reports on close come back here.
    std::expected<void, std::error_code> close();
    // The file stays when this object ends.
    void keep() { keep_ = true; }

  private:
    NewFile(int descriptor, std::filesystem::path path, os::FileIdentity identity)
        : descriptor_(descriptor), path_(std::move(path)), identity_(identity) {}

    int descriptor_ = -1;
    std::filesystem::path path_;
    os::FileIdentity identity_;
    bool keep_ = false;
};

// Asks the system to record the folder's entries (a rename inside it) on the disk. A file system that has
// no way to is not a failure; a disk that fails doing it is.
std::expected<void, std::error_code> flush_folder_to_disk(const std::filesystem::path& folder);

}  // namespace kestrune::library
