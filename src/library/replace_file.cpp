/*
 * Writes the new content to a randomly named file next to the target and renames it over the
 * target as the last step. The order carries the guarantee: write, flush, close, rename, then
 * flush the folder. Until the rename succeeds, each early return destroys `temporary`, which
 * removes its file and leaves the target alone.
 */
#include "library/replace_file.hpp"

#include <cstdint>
#include <random>
#include <span>

#include "library/new_file.hpp"

namespace kestrune::library {

namespace {

// Being in the target's folder keeps the rename within one file system. For "settings.json" the
// name is "settings.json.tmp-" and twelve random digits.
std::expected<NewFile, std::error_code> create_temporary_beside(const std::filesystem::path& target) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::error_code last = std::make_error_code(std::errc::file_exists);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(kReplacementInfix);
        for (std::size_t i = 0; i < kReplacementDigits; ++i) {
            suffix.push_back(kDigits[random() % 16]);
        }
        auto temporary = target;
        temporary += suffix;
        auto file = NewFile::create(temporary);
        if (file) {
            (void)file->lock();  // a clean-up that cannot take it knows the file is being written
            return file;
        }
        // Only a taken name is worth another try.
        if (file.error() != std::errc::file_exists) {
            return file;
        }
        last = file.error();
    }
    return std::unexpected(last);
}

}  // namespace

std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::string_view content) {
    auto temporary = create_temporary_beside(target);
    if (!temporary) {
        return std::unexpected(temporary.error());
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()),
                                              content.size());
    if (auto written = temporary->write_all(bytes); !written) {
        return written;
    }
    if (auto flushed = temporary->flush_to_disk(); !flushed) {
        return flushed;
    }
    if (auto closed = temporary->close(); !closed) {
        return closed;
    }
    std::error_code renamed;
    // This rename replaces an existing target, unlike the naming of a pending file.
    std::filesystem::rename(temporary->path(), target, renamed);
    if (renamed) {
        return std::unexpected(renamed);  // the temporary file is removed as `temporary` ends
    }
    temporary->keep();  // it is the target now
    // The new name is an entry in the folder, which flushing the file does not cover.
    flush_folder_to_disk(target.parent_path());
    return {};
}

}  // namespace kestrune::library
