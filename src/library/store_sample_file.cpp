#include "library/store_sample_file.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "library/path_text.hpp"
#include "library/pending_file.hpp"
#include "library/received_body.hpp"
#include "library/same_content.hpp"
#include "library/save_failure.hpp"

namespace kestrune::library {

namespace {

constexpr std::string_view kSaveFailure = "Couldn't save file: ";
constexpr std::string_view kEveryNameTaken = "every numbered name up to 9999 is already taken";
constexpr std::string_view kBodyUnreadable = "the received file could not be read back";

std::filesystem::path candidate_path(const std::filesystem::path& folder, std::string_view name, int number) {
    return number == 0 ? folder / path_from_text(name) : folder / path_from_text(numbered_name(name, number));
}

// The one numbering loop: the complete `file` takes the plain name, else the first free numbered one.
// Naming never replaces, so whatever is at a name when the file takes it (a file, a folder, a dangling
// link) makes it taken, with no gap between the test and the naming.
base::Result<StoredFile> name_first_free(PendingFile& file, const std::filesystem::path& folder,
                                         std::string_view name, Durability durability) {
    const bool saved = durability == Durability::saved;
    if (saved) {
        if (auto flushed = file.flush_to_disk(); !flushed) {
            return save_failure("flushing the file", folder, flushed.error());
        }
    }
    for (int number = 0; number <= kMaxDuplicateNumber; ++number) {
        const auto candidate = candidate_path(folder, name, number);
        auto named = file.name_as(candidate);
        if (named) {
            if (saved) {
                if (auto recorded = flush_folder_to_disk(folder); !recorded) {
                    // The disk failed to record the name: what it keeps of the file after a power cut is
                    // unknown, so the save is not reported done and leaves nothing the user would trust.
                    os::remove_if_same_file(candidate, file.identity());
                    return save_failure("flushing the folder", folder, recorded.error());
                }
            }
            return StoredFile{candidate, true, file.identity()};
        }
        if (named.error() != std::errc::file_exists) {
            return save_failure("naming the file", folder, named.error());
        }
    }
    return base::fail(std::string(kSaveFailure) + std::string(kEveryNameTaken));
}

// Whether the regular file at `path` holds exactly the `size` bytes of `body`, both read in bounded chunks.
bool file_has_same_content(const std::filesystem::path& path, PendingFile& body, std::uint64_t size) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) != size ||
        error) {
        return false;
    }
    auto chunk = std::make_unique<std::uint8_t[]>(kCompareChunkSize);
    std::uint64_t offset = 0;
    return file_matches(path, size, [&](std::span<const std::uint8_t>& next) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(kCompareChunkSize, size - offset));
        std::span<std::uint8_t> into(chunk.get(), step);
        while (!into.empty()) {
            auto read = body.read_at(offset, into);
            if (!read || *read == 0) {
                return false;
            }
            offset += *read;
            into = into.subspan(*read);
        }
        next = std::span<const std::uint8_t>(chunk.get(), step);
        return true;
    });
}

// A copy of the pending `body` of `size` bytes in a new pending file of `folder`.
std::expected<PendingFile, std::error_code> copy_into(const std::filesystem::path& folder, PendingFile& body,
                                                      std::uint64_t size, bool write_back) {
    auto copy = PendingFile::create(folder);
    if (!copy) {
        return copy;
    }
    auto chunk = std::make_unique<std::uint8_t[]>(kCompareChunkSize);
    for (std::uint64_t offset = 0; offset < size;) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(kCompareChunkSize, size - offset));
        auto read = body.read_at(offset, std::span<std::uint8_t>(chunk.get(), step));
        if (!read) {
            return std::unexpected(read.error());
        }
        if (*read == 0) {
            return std::unexpected(std::make_error_code(std::errc::io_error));
        }
        if (auto written =
                copy->write_at(offset, std::span<const std::uint8_t>(chunk.get(), *read), write_back);
            !written) {
            return std::unexpected(written.error());
        }
        offset += *read;
    }
    return copy;
}

bool on_the_disk_of(const std::filesystem::path& folder, const PendingFile& file) {
    const auto identity = os::identity_at(folder);
    return !identity || identity->device == file.identity().device;
}

base::Result<StoredFile> store_received_file(const std::filesystem::path& folder, std::string_view name,
                                             ReceivedBody& body, DuplicateMode mode, Durability durability) {
    PendingFile& file = *body.file();
    const auto plain = folder / path_from_text(name);
    if (mode == DuplicateMode::reuse_identical && file_has_same_content(plain, file, body.size())) {
        return StoredFile{plain, false, os::identity_at(plain)};
    }
    if (on_the_disk_of(folder, file)) {
        return name_first_free(file, folder, name, durability);
    }
    // The folder changed disks while the body arrived (another library folder was chosen): the one case
    // where the bytes are written again.
    auto copy = copy_into(folder, file, body.size(), durability == Durability::saved);
    if (!copy) {
        if (copy.error() == std::errc::io_error) {
            return base::fail(std::string(kSaveFailure) + std::string(kBodyUnreadable));
        }
        return save_failure("copying the received file", folder, copy.error());
    }
    return name_first_free(*copy, folder, name, durability);
}

}  // namespace

std::string numbered_name(std::string_view name, int number) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        dot = name.size();
    }
    return std::string(name.substr(0, dot)) + " (" + std::to_string(number) + ")" +
           std::string(name.substr(dot));
}

base::Result<StoredFile> store_sample_file(const std::filesystem::path& folder, std::string_view name,
                                           std::span<const std::uint8_t> bytes, DuplicateMode mode,
                                           Durability durability) {
    const auto plain = folder / path_from_text(name);
    if (mode == DuplicateMode::reuse_identical && file_has_content(plain, bytes)) {
        return StoredFile{plain, false, os::identity_at(plain)};
    }
    // The bytes are all written before the file has a name, so no kill or failure leaves a sample cut short
    // under its name; a failed write ends `file`, which leaves nothing.
    auto file = PendingFile::create(folder);
    if (!file) {
        return save_failure("creating the file", folder, file.error());
    }
    if (auto written = file->write_all(bytes, durability == Durability::saved); !written) {
        return save_failure("writing the file", folder, written.error());
    }
    return name_first_free(*file, folder, name, durability);
}

base::Result<StoredFile> store_sample_body(const std::filesystem::path& folder, std::string_view name,
                                           const base::Bytes& body, DuplicateMode mode,
                                           Durability durability) {
    auto* received = dynamic_cast<ReceivedBody*>(body.backing());
    if (received == nullptr) {
        return store_sample_file(folder, name, body.span(), mode, durability);
    }
    if (auto failed = received->failure()) {
        return std::unexpected(std::move(*failed));
    }
    if (received->file() == nullptr) {
        return store_sample_file(folder, name, received->bytes(), mode, durability);
    }
    return store_received_file(folder, name, *received, mode, durability);
}

}  // namespace kestrune::library
