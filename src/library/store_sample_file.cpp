#include "library/store_sample_file.hpp"

#include <optional>
#include <string>

#include "library/path_text.hpp"
#include "library/pending_file.hpp"
#include "library/same_content.hpp"
#include "library/save_failure.hpp"

namespace kestrune::library {

namespace {

constexpr std::string_view kSaveFailure = "Couldn't save file: ";
constexpr std::string_view kEveryNameTaken = "every numbered name up to 9999 is already taken";

std::filesystem::path candidate_path(const std::filesystem::path& folder, std::string_view name, int number) {
    return number == 0 ? folder / path_from_text(name) : folder / path_from_text(numbered_name(name, number));
}

// The prepared file under the first free name; nullopt when it cannot be named here, so the bytes are
// written instead.
std::optional<base::Result<StoredFile>> name_prepared_file(os::TemporaryBody& prepared,
                                                           const std::filesystem::path& folder,
                                                           std::string_view name, os::Durability durability) {
    if (durability == os::Durability::saved) {
        if (auto flushed = prepared.flush_to_disk(); !flushed) {
            return save_failure("flushing the received file", folder, flushed.error());
        }
    }
    for (int number = 0; number <= kMaxDuplicateNumber; ++number) {
        const auto candidate = candidate_path(folder, name, number);
        auto named = prepared.name_as(candidate);
        if (named) {
            if (durability == os::Durability::saved) {
                flush_folder_to_disk(folder);
            }
            return StoredFile{candidate, true, prepared.identity()};
        }
        if (named.error() != std::errc::file_exists) {
            return std::nullopt;
        }
    }
    return base::fail(std::string(kSaveFailure) + std::string(kEveryNameTaken));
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
                                           os::TemporaryBody* prepared, os::Durability durability) {
    const auto plain = folder / path_from_text(name);
    if (mode == DuplicateMode::reuse_identical && file_has_content(plain, bytes)) {
        return StoredFile{plain, false, os::identity_at(plain)};
    }
    if (prepared != nullptr) {
        if (auto named = name_prepared_file(*prepared, folder, name, durability)) {
            return std::move(*named);
        }
    }
    // The bytes are all written before the file has a name, so no kill or failure leaves a sample cut short
    // under its name; a failed write ends `file`, which leaves nothing.
    auto file = PendingFile::create(folder);
    if (!file) {
        return save_failure("creating the file", folder, file.error());
    }
    const bool saved = durability == os::Durability::saved;
    if (auto written = file->write_all(bytes, saved); !written) {
        return save_failure("writing the file", folder, written.error());
    }
    if (saved) {
        if (auto flushed = file->flush_to_disk(); !flushed) {
            return save_failure("flushing the file", folder, flushed.error());
        }
    }
    // Naming never replaces: whatever is at a name when the file takes it (a file, a folder, a dangling
    // link) makes it taken, with no gap between the test and the naming.
    for (int number = 0; number <= kMaxDuplicateNumber; ++number) {
        const auto candidate = candidate_path(folder, name, number);
        auto named = file->name_as(candidate);
        if (named) {
            if (saved) {
                flush_folder_to_disk(folder);
            }
            return StoredFile{candidate, true, file->identity()};
        }
        if (named.error() != std::errc::file_exists) {
            return save_failure("naming the file", folder, named.error());
        }
    }
    return base::fail(std::string(kSaveFailure) + std::string(kEveryNameTaken));
}

base::Result<StoredFile> store_sample_body(const std::filesystem::path& folder, std::string_view name,
                                           const base::Bytes& body, DuplicateMode mode,
                                           os::Durability durability) {
    return store_sample_file(folder, name, body.span(), mode,
                             dynamic_cast<os::TemporaryBody*>(body.backing()), durability);
}

}  // namespace kestrune::library
