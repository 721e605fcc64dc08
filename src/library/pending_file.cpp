/*
 * Holds new bytes in one of two forms: an unnamed file behind a raw descriptor, or a NewFile under
 * a random hidden name. PendingFile::create tries the unnamed form first and turns to the other
 * when the system does not support it; writes, reads and flushes then go to whichever is in use.
 * Naming comes last, by a link for the first form and by a rename for the second. Hidden files are
 * also listed in a process-wide map behind a mutex, from their creation until they are named or
 * destroyed, so that remove_pending_temporaries can delete them without reaching their owners.
 */
#include "library/pending_file.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>

#include "os/file_descriptor.hpp"

namespace kestrune::library {

namespace {

constexpr int kHiddenNameAttempts = 16;

// ".kestrune-<random>.part": hidden in folder listings, and never a name the application saves under.
std::filesystem::path hidden_name(const std::filesystem::path& folder) {
    // One generator for each thread, so drawing a name needs no lock.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr char kDigits[] = "0123456789abcdef";
    std::string name(kTemporaryPrefix);
    // One 64-bit draw gives sixteen digits of four bits, lowest bits first: a draw that ends in
    // 0x2f starts the random part with "f2". With more than sixteen digits the rest would all be
    // "0".
    for (std::uint64_t bits = random(), i = 0; i < kTemporaryDigits; ++i, bits >>= 4) {
        name += kDigits[bits & 0xF];
    }
    return folder / (name + std::string(kTemporarySuffix));
}

// The hidden files of this process's pending files, with the identity each was created with.
struct LiveTemporaries {
    std::mutex mutex;
    std::map<std::filesystem::path, os::FileIdentity> files;
};

LiveTemporaries& live_temporaries() {
    static LiveTemporaries* live = new LiveTemporaries;  // never destroyed: an ending process may still ask
    return *live;
}

void track(const std::filesystem::path& path, const os::FileIdentity& identity) {
    LiveTemporaries& live = live_temporaries();
    std::lock_guard lock(live.mutex);
    // Assigning matters if the path is still listed from an earlier file: a plain insert would
    // keep the old identity, and the removal would then compare the new file with the wrong one.
    live.files.insert_or_assign(path, identity);
}

void untrack(const std::filesystem::path& path) {
    LiveTemporaries& live = live_temporaries();
    std::lock_guard lock(live.mutex);
    live.files.erase(path);
}

}  // namespace

std::expected<PendingFile, std::error_code> PendingFile::create(const std::filesystem::path& folder) {
    const auto unnamed = os::file_descriptor::create_unnamed(folder);
    if (unnamed) {
        const auto identity = os::file_descriptor::identity(*unnamed, folder);
        // No PendingFile owns the descriptor yet, so a failure here has to close it by hand.
        if (!identity) {
            (void)os::file_descriptor::close(*unnamed);
            return std::unexpected(identity.error());
        }
        return PendingFile(*unnamed, *identity);
    }
    // Lack of support is the one error that leads to the hidden form; the others are handed to the
    // caller as they are.
    if (unnamed.error() != std::errc::not_supported) {
        return std::unexpected(unnamed.error());
    }
    for (int attempt = 0;; ++attempt) {
        auto hidden = NewFile::create(hidden_name(folder));
        if (hidden) {
            // A clean-up that cannot take this lock knows the file is being written.
            (void)hidden->lock();
            os::file_descriptor::set_hidden(hidden->path(), true);
            // Path and identity are read before the next line moves the file out of `hidden`.
            track(hidden->path(), hidden->identity());
            return PendingFile(std::move(*hidden));
        }
        // Another random name helps only when this one was taken; a different error ends the loop
        // at once.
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
    // A moved-from optional still holds a value. Without the reset, the destructor of `other`
    // would run its hidden-file branch on the emptied object.
    other.hidden_.reset();
}

PendingFile::~PendingFile() {
    if (descriptor_ >= 0) {
        (void)os::file_descriptor::close(descriptor_);
    }
    if (hidden_) {
        // Copied first because the reset destroys the object that holds the path. The entry is
        // erased after the removal, so the file stays listed for as long as it may exist.
        const std::filesystem::path path = hidden_->path();
        hidden_.reset();  // removes its file unless it was named (kept)
        untrack(path);
    }
}

std::expected<void, std::error_code> PendingFile::write_all(std::span<const std::uint8_t> bytes,
                                                            bool write_back) {
    if (hidden_) {
        return hidden_->write_all(bytes, write_back);
    }
    return write_whole(descriptor_, bytes, write_back);
}

std::expected<void, std::error_code> PendingFile::write_at(std::uint64_t offset,
                                                           std::span<const std::uint8_t> bytes,
                                                           bool write_back) {
    return write_whole(open_descriptor(), bytes, write_back, offset);
}

std::expected<std::size_t, std::error_code> PendingFile::read_at(std::uint64_t offset,
                                                                 std::span<std::uint8_t> into) {
    // A moved-from object has neither form and gives -1 here, which is answered with an error
    // instead of a read.
    if (open_descriptor() < 0) {
        return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    }
    return os::file_descriptor::read_at(open_descriptor(), offset, into.data(), into.size());
}

std::expected<void, std::error_code> PendingFile::reserve(std::uint64_t size) {
    return os::file_descriptor::reserve(open_descriptor(), size);
}

std::expected<void, std::error_code> PendingFile::flush_to_disk() {
    if (hidden_) {
        return hidden_->flush_to_disk();
    }
    return os::file_descriptor::flush_data(descriptor_);
}

std::optional<std::filesystem::path> PendingFile::temporary_path() const {
    if (hidden_) {
        return hidden_->path();
    }
    return std::nullopt;
}

std::expected<void, std::error_code> PendingFile::name_as(const std::filesystem::path& path) {
    // A file is named at most once; a second call fails before it touches the disk.
    if (named_) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    if (hidden_) {
        return name_hidden_as(path);
    }
    // The descriptor stays open after the link and is closed by the destructor; the file lives on
    // under its new name.
    if (auto linked = os::file_descriptor::link_unnamed(descriptor_, path); !linked) {
        return std::unexpected(linked.error());
    }
    named_ = true;
    return {};
}

std::expected<void, std::error_code> PendingFile::name_hidden_as(const std::filesystem::path& path) {
    // Closed first: Windows renames no file that is open. Late write errors surface here.
    if (auto closed = hidden_->close(); !closed) {
        return std::unexpected(closed.error());
    }
    auto renamed = os::file_descriptor::rename_no_replace(hidden_->path(), path);
    // A taken name is a different error, so it skips the placeholder and is returned below.
    if (!renamed && renamed.error() == std::errc::not_supported) {
        // Neither a rename that refuses to replace nor a second link here: the name is taken first with an
        // empty placeholder of our own, created exclusively, and only that is replaced (see the header).
        auto placeholder = NewFile::create(path);
        if (!placeholder) {
            return std::unexpected(placeholder.error());
        }
        // Remembered so that the file found at the path after the close can be compared with the
        // one created here.
        const os::FileIdentity ours = placeholder->identity();
        (void)placeholder->close();
        std::error_code error;
        // Both tests are needed: the identity shows whether the file was swapped for another, the
        // size whether somebody wrote into it. A size that cannot be read counts as not ours.
        const bool still_ours =
            os::identity_at(path) == ours && std::filesystem::file_size(path, error) == 0 && !error;
        if (!still_ours) {
            placeholder->keep();  // somebody else's file now: never touched
            return std::unexpected(std::make_error_code(std::errc::file_exists));
        }
        renamed = os::file_descriptor::rename_replacing(hidden_->path(), path);
        if (renamed) {
            placeholder->keep();  // replaced by the file itself
        }
        // On failure `placeholder` removes itself as it ends (only while the name still leads to it).
    }
    if (!renamed) {
        return std::unexpected(renamed.error());
    }
    // The mark set in create belongs to the file and would otherwise follow it to its final name.
    os::file_descriptor::set_hidden(path, false);
    const std::filesystem::path temporary = hidden_->path();
    // From here the NewFile must not remove its file. `hidden_` keeps its value, so the destructor
    // calls untrack again, which does nothing for a path no longer in the map.
    hidden_->keep();
    untrack(temporary);
    named_ = true;
    return {};
}

std::vector<std::filesystem::path> pending_temporaries() {
    LiveTemporaries& live = live_temporaries();
    std::lock_guard lock(live.mutex);
    std::vector<std::filesystem::path> paths;
    for (const auto& [path, identity] : live.files) {
        paths.push_back(path);
    }
    return paths;
}

std::vector<std::filesystem::path> remove_pending_temporaries() {
    // Works on a copy so the lock is not held during disk operations. It could not be held anyway:
    // untrack takes the same mutex, which is not recursive.
    std::map<std::filesystem::path, os::FileIdentity> files;
    {
        LiveTemporaries& live = live_temporaries();
        std::lock_guard lock(live.mutex);
        files = live.files;
    }
    std::vector<std::filesystem::path> left;
    for (const auto& [path, identity] : files) {
        if (os::remove_if_same_file(path, identity)) {
            untrack(path);
        } else {
            std::error_code error;
            // A file that is already gone, for example just renamed to its final name, is not
            // reported as left. A look that fails in another way is. Links are not followed, so a
            // dangling one still counts as present.
            if (std::filesystem::symlink_status(path, error).type() !=
                std::filesystem::file_type::not_found) {
                left.push_back(path);
            }
        }
    }
    return left;
}

}  // namespace kestrune::library
