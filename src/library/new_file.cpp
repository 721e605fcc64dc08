/*
 * Creates a file that must not exist yet, writes it whole, and deletes it again unless it was
 * kept. NewFile owns the descriptor and remembers the file's identity, which its destructor uses
 * to remove only its own file. Both write methods go through write_whole, which repeats partial
 * writes until nothing is left. Closing doesn't keep the file: without `keep`, it is still removed
 * when the object ends.
 */
#include "library/new_file.hpp"

#include <algorithm>
#include <utility>

#include "os/file_descriptor.hpp"

namespace kestrune::library {

namespace {

// Linux writes at most about 2 GiB per call and Windows counts in 32 bits; smaller steps keep every call
// well inside both.
constexpr std::size_t kLargestWrite = std::size_t{1} << 30;
// Small enough for the disk to start on one piece while the next is copied.
constexpr std::size_t kWriteBackStep = std::size_t{8} << 20;

}  // namespace

std::expected<NewFile, std::error_code> NewFile::create(const std::filesystem::path& path) {
    const auto descriptor = os::file_descriptor::create_exclusive(path);
    if (!descriptor) {
        return std::unexpected(descriptor.error());
    }
    const auto identity = os::file_descriptor::identity(*descriptor, path);
    // No NewFile exists yet to clean up, so the descriptor and the empty file are dealt with by
    // hand.
    if (!identity) {
        (void)os::file_descriptor::close(*descriptor);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);  // the empty file this call created a moment ago
        return std::unexpected(identity.error());
    }
    return NewFile(*descriptor, path, *identity);
}

// The moved-from object gets descriptor -1 and `keep_` true, so its destructor neither closes nor
// removes the file that now belongs to the new object.
NewFile::NewFile(NewFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      identity_(other.identity_),
      keep_(std::exchange(other.keep_, true)) {}

// Closes before removing, since some systems refuse to delete an open file. The descriptor is
// already -1 after an explicit close, so it isn't closed twice.
NewFile::~NewFile() {
    if (descriptor_ >= 0) {
        (void)os::file_descriptor::close(descriptor_);
    }
    if (!keep_ && !path_.empty()) {
        os::remove_if_same_file(path_, identity_);
    }
}

std::expected<void, std::error_code> write_whole(int descriptor, std::span<const std::uint8_t> bytes,
                                                 bool write_back, std::optional<std::uint64_t> at) {
    // With write-back, 20 MiB goes out as pieces of 8, 8 and 4 MiB when each call writes all it is
    // given; without it, as a single call.
    const std::size_t step = write_back ? kWriteBackStep : kLargestWrite;
    std::uint64_t offset = at.value_or(0);
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), step);
        const auto written = at ? os::file_descriptor::write_at(descriptor, offset, bytes.data(), size)
                                : os::file_descriptor::write_some(descriptor, bytes.data(), size);
        if (!written) {
            return std::unexpected(written.error());
        }
        // Taking no bytes without an error would repeat this loop forever, so it is reported as an
        // I/O error.
        if (*written == 0) {
            return std::unexpected(std::make_error_code(std::errc::io_error));
        }
        if (write_back) {
            os::file_descriptor::start_write_back(descriptor, offset, *written);
        }
        // Advances by what was really written, not by `size`, so a short write continues at the
        // first unwritten byte.
        offset += *written;
        bytes = bytes.subspan(*written);
    }
    return {};
}

std::expected<void, std::error_code> NewFile::write_all(std::span<const std::uint8_t> bytes,
                                                        bool write_back) {
    return write_whole(descriptor_, bytes, write_back);
}

std::expected<void, std::error_code> NewFile::write_at(std::uint64_t offset,
                                                       std::span<const std::uint8_t> bytes, bool write_back) {
    return write_whole(descriptor_, bytes, write_back, offset);
}

std::expected<std::size_t, std::error_code> NewFile::read_at(std::uint64_t offset,
                                                             std::span<std::uint8_t> into) {
    return os::file_descriptor::read_at(descriptor_, offset, into.data(), into.size());
}

bool NewFile::lock() {
    return os::file_descriptor::try_lock(descriptor_);
}

std::expected<void, std::error_code> NewFile::flush_to_disk() {
    return os::file_descriptor::flush(descriptor_);
}

std::expected<void, std::error_code> NewFile::close() {
    // The member is cleared before the system call, so even a failed close is not tried again by
    // the destructor; a second call finds -1 and succeeds.
    const int descriptor = std::exchange(descriptor_, -1);
    if (descriptor < 0) {
        return {};
    }
    return os::file_descriptor::close(descriptor);
}

std::expected<void, std::error_code> flush_folder_to_disk(const std::filesystem::path& folder) {
    return os::file_descriptor::flush_folder(folder);
}

}  // namespace kestrune::library
