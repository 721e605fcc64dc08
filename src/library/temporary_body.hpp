#pragma once
// A raw body received straight into an unnamed file on the library folder's disk, so that saving it means
// giving the file its name instead of writing every byte a second time after the upload. The file has no
// name until then: a failed save, a crash or a refused call leave nothing behind.
//
// Only where the system can promise the space up front (Linux, on a local disk file system that reserves
// blocks for the whole size): a full disk then fails the call's first part instead of cutting the mapped
// file short under the reader. Everywhere else `create` gives nullptr and the body stays in memory.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

#include "bridge/bytes.hpp"
#include "library/file_identity.hpp"

namespace kestrune::library {

class TemporaryBody final : public bridge::Bytes::Backing {
  public:
    // An unnamed file of `size` bytes, its space reserved, on the disk of `folder`; nullptr when the folder
    // does not exist or its file system cannot hold such a file safely.
    static std::unique_ptr<TemporaryBody> create(const std::filesystem::path& folder, std::uint64_t size);
    ~TemporaryBody() override;
    TemporaryBody(const TemporaryBody&) = delete;
    TemporaryBody& operator=(const TemporaryBody&) = delete;

    std::span<std::uint8_t> bytes() override;
    // Hands the memory of settled bytes back to the system; they stay readable from the file.
    void settle(std::uint64_t offset, std::uint64_t length) override;

    // Gives the file the name `path`, which must be on the same disk; never replaces anything there
    // (std::errc::file_exists when anything is at the path). A file is named once; after that every call
    // fails with std::errc::invalid_argument.
    std::expected<void, std::error_code> name_as(const std::filesystem::path& path);
    const FileIdentity& identity() const { return identity_; }

  private:
    TemporaryBody(int descriptor, std::uint8_t* mapping, std::size_t size, FileIdentity identity)
        : descriptor_(descriptor), mapping_(mapping), size_(size), identity_(identity) {}

    int descriptor_ = -1;
    std::uint8_t* mapping_ = nullptr;
    std::size_t size_ = 0;
    FileIdentity identity_;
    bool named_ = false;
};

}  // namespace kestrune::library
