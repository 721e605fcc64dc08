#include "library/store_sample_file.hpp"

#include <optional>
#include <string>

#include "library/new_file.hpp"
#include "library/path_text.hpp"
#include "library/same_content.hpp"

namespace kestrune::library {

namespace {

constexpr std::string_view kSaveFailure = "Couldn't save file: ";
constexpr std::string_view kEveryNameTaken = "every numbered name up to 9999 is already taken";

bridge::Result<StoredFile> write_new_file(NewFile file, std::span<const std::uint8_t> bytes) {
    auto written = file.write_all(bytes);
    if (written) {
        written = file.close();
    }
    if (!written) {
        // `file` ends here and removes what it created: no partial sample stays behind.
        return bridge::fail(std::string(kSaveFailure) + written.error().message());
    }
    file.keep();
    return StoredFile{file.path(), true, file.identity()};
}

std::filesystem::path candidate_path(const std::filesystem::path& folder, std::string_view name, int number) {
    return number == 0 ? folder / path_from_text(name) : folder / path_from_text(numbered_name(name, number));
}

// The prepared file under the first free name; nullopt when it cannot be named here, so the bytes are
// written instead.
std::optional<bridge::Result<StoredFile>> name_prepared_file(TemporaryBody& prepared,
                                                             const std::filesystem::path& folder,
                                                             std::string_view name) {
    for (int number = 0; number <= kMaxDuplicateNumber; ++number) {
        const auto candidate = candidate_path(folder, name, number);
        auto named = prepared.name_as(candidate);
        if (named) {
            return StoredFile{candidate, true, prepared.identity()};
        }
        if (named.error() != std::errc::file_exists) {
            return std::nullopt;
        }
    }
    return bridge::fail(std::string(kSaveFailure) + std::string(kEveryNameTaken));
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

bridge::Result<StoredFile> store_sample_file(const std::filesystem::path& folder, std::string_view name,
                                             std::span<const std::uint8_t> bytes, DuplicateMode mode,
                                             TemporaryBody* prepared) {
    const auto plain = folder / path_from_text(name);
    if (mode == DuplicateMode::reuse_identical && file_has_content(plain, bytes)) {
        return StoredFile{plain, false, identity_at(plain)};
    }
    if (prepared != nullptr) {
        if (auto named = name_prepared_file(*prepared, folder, name)) {
            return std::move(*named);
        }
    }
    // Trying to create each candidate exclusively is the existence test itself: whatever is at a name when
    // the file is created (a file, a folder, a dangling link) makes it taken, with no gap in between.
    for (int number = 0; number <= kMaxDuplicateNumber; ++number) {
        const auto candidate = candidate_path(folder, name, number);
        auto file = NewFile::create(candidate);
        if (file) {
            return write_new_file(std::move(*file), bytes);
        }
        if (file.error() != std::errc::file_exists) {
            return bridge::fail(std::string(kSaveFailure) + file.error().message());
        }
    }
    return bridge::fail(std::string(kSaveFailure) + std::string(kEveryNameTaken));
}

bridge::Result<StoredFile> store_sample_body(const std::filesystem::path& folder, std::string_view name,
                                             const bridge::Bytes& body, DuplicateMode mode) {
    return store_sample_file(folder, name, body.span(), mode, dynamic_cast<TemporaryBody*>(body.backing()));
}

}  // namespace kestrune::library
