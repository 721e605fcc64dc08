#pragma once
// A raw body received straight into an unnamed file on the library folder's disk, so that saving it means
// giving the file its name instead of writing every byte a second time after the upload. The file has no
// name until then: a failed save, a crash or a refused call leave nothing behind.
//
// Each part is read into a buffer of its own and written into the file with an ordinary write, so a disk
// that runs full fails that part with an error rather than with a signal on a mapped page; the file is mapped
// only for reading. Only on Linux, on a local disk file system, and where the space for the whole size could
// be allocated up front (a disk already too full fails the call's first part). Everywhere else `create`
// gives nullptr and the body stays in memory.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <system_error>

#include "base/bytes.hpp"
#include "os/file_identity.hpp"

namespace kestrune::os {

// How long a sample file is meant to last. A saved sample is on the disk before its name is given and its
// folder's entry after, so a file reported saved survives a power cut whole; a staged drag file is
// temporary and skips the waiting.
enum class Durability { saved, staged };

class TemporaryBody final : public base::Bytes::Backing {
  public:
    // An unnamed file of `size` bytes, its space reserved, on the disk of `folder`; nullptr when the folder
    // does not exist or its file system cannot hold such a file safely. For a file to be saved, the disk
    // starts writing each part as soon as it is stored, so the flush before naming finds little left.
    static std::unique_ptr<TemporaryBody> create(const std::filesystem::path& folder, std::uint64_t size,
                                                 Durability durability = Durability::saved);
    ~TemporaryBody() override;
    TemporaryBody(const TemporaryBody&) = delete;
    TemporaryBody& operator=(const TemporaryBody&) = delete;

    // The file's bytes, mapped read-only.
    std::span<std::uint8_t> bytes() override;
    // A buffer of its own for the part at `offset`, held until that part is stored or the body ends.
    std::span<std::uint8_t> receive(std::uint64_t offset, std::uint64_t length) override;
    // Writes the part received at `offset` into the file and lets its buffer go. Fails with "Couldn't save
    // file: " and the system's text (a full disk: "No space left on device").
    base::Result<void> store(std::uint64_t offset) override;
    // Puts the bytes stored so far on the disk (each part's write-back was started when it was stored).
    std::expected<void, std::error_code> flush_to_disk();

    // Gives the file the name `path`, which must be on the same disk; never replaces anything there
    // (std::errc::file_exists when anything is at the path). A file is named once; after that every call
    // fails with std::errc::invalid_argument.
    std::expected<void, std::error_code> name_as(const std::filesystem::path& path);
    const FileIdentity& identity() const { return identity_; }

  private:
    TemporaryBody(int descriptor, std::uint8_t* mapping, std::size_t size, FileIdentity identity,
                  bool write_back)
        : descriptor_(descriptor),
          mapping_(mapping),
          size_(size),
          identity_(identity),
          write_back_(write_back) {}

    int descriptor_ = -1;
    std::uint8_t* mapping_ = nullptr;
    std::size_t size_ = 0;
    FileIdentity identity_;
    bool named_ = false;
    bool write_back_ = false;  // start writing each stored part to the disk at once
    // The parts being received, by offset. The assembler asks for and stores parts under its own lock.
    std::map<std::uint64_t, base::Bytes> receiving_;
    base::Bytes spare_;  // the buffer of the last part stored, for the next part of the same size
};

}  // namespace kestrune::os
