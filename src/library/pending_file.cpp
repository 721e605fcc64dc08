#include "library/pending_file.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "os/file_descriptor.hpp"

namespace kestrune::library {

namespace {

constexpr int kHiddenNameAttempts = 16;

// ".kestrune-<random>.part": hidden in folder listings, and never a name the application saves under.
std::filesystem::path hidden_name(const std::filesystem::path& folder) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr char kDigits[] = "0123456789abcdef";
    std::string name = ".kestrune-";
    for (std::uint64_t bits = random(), i = 0; i < 16; ++i, bits >>= 4) {
        name += kDigits[bits & 0xF];
    }
    return folder / (name + ".part");
}

}  // namespace

std::expected<PendingFile, std::error_code> PendingFile::create(const std::filesystem::path& folder) {
    const auto unnamed = os::file_descriptor::create_unnamed(folder);
    if (unnamed) {
        const auto identity = os::file_descriptor::identity(*unnamed, folder);
        if (!identity) {
            (void)os::file_descriptor::close(*unnamed);
            return std::unexpected(identity.error());
        }
        return PendingFile(*unnamed, *identity);
    }
    if (unnamed.error() != std::errc::not_supported) {
        return std::unexpected(unnamed.error());
    }
    for (int attempt = 0;; ++attempt) {
        auto hidden = NewFile::create(hidden_name(folder));
        if (hidden) {
            return PendingFile(std::move(*hidden));
        }
        if (hidden.error() != std::errc::file_exists || attempt == kHiddenNameAttempts) {
            return std::unexpected(hidden.error());
        }
    }
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      identity_(other.identity_),
      hidden_(std::move(other.hidden_)),
      named_(other.named_) {
    other.hidden_.reset();
}

PendingFile::~PendingFile() {
    if (descriptor_ >= 0) {
        (void)os::file_descriptor::close(descriptor_);
    }
    // hidden_ removes its file unless it was named (kept).
}

std::expected<void, std::error_code> PendingFile::write_all(std::span<const std::uint8_t> bytes,
                                                            bool write_back) {
    if (hidden_) {
        return hidden_->write_all(bytes, write_back);
    }
    return write_whole(descriptor_, bytes, write_back);
}

std::expected<void, std::error_code> PendingFile::flush_to_disk() {
    if (hidden_) {
        return hidden_->flush_to_disk();
    }
    return os::file_descriptor::flush_data(descriptor_);
}

std::expected<void, std::error_code> PendingFile::name_as(const std::filesystem::path& path) {
    if (named_) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    if (hidden_) {
        // Closed first: Windows renames no file that is open. Late write errors surface here.
        if (auto closed = hidden_->close(); !closed) {
            return std::unexpected(closed.error());
        }
        if (auto renamed = os::file_descriptor::rename_no_replace(hidden_->path(), path); !renamed) {
            return std::unexpected(renamed.error());
        }
        hidden_->keep();
        named_ = true;
        return {};
    }
    if (auto linked = os::file_descriptor::link_unnamed(descriptor_, path); !linked) {
        return std::unexpected(linked.error());
    }
    named_ = true;
    return {};
}

}  // namespace kestrune::library
