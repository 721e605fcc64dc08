#include "library/write_probe.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>

#include "library/new_file.hpp"
#include "os/file_descriptor.hpp"

namespace kestrune::library {

namespace {

constexpr std::array<std::uint8_t, 2> kProbeContent{'o', 'k'};
constexpr int kSpareNameAttempts = 16;

// Created exclusively, so whatever already sits at a name (a link, a FIFO, someone's file) makes that name
// taken and is never opened. The probe's own name first, then spare names beside it, so the answer does not
// depend on what was left at the probe's name.
std::expected<NewFile, std::error_code> create_probe(const std::filesystem::path& folder) {
    const std::string name(kWriteTestFileName);
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        auto probe = NewFile::create(folder / (attempt == 0 ? name : name + "-" + std::to_string(random())));
        if (probe || probe.error() != std::errc::file_exists || attempt == kSpareNameAttempts) {
            return probe;
        }
    }
}

// Writes the probe's content into an unnamed file of the folder. Nothing is named, so nothing is left to
// remove and nothing at any name is touched; the file goes with its descriptor. Nullopt where the folder's
// file system has no unnamed files.
std::optional<bool> write_unnamed_probe(const std::filesystem::path& folder) {
    const auto descriptor = os::file_descriptor::create_unnamed(folder);
    if (!descriptor) {
        if (descriptor.error() == std::errc::not_supported) {
            return std::nullopt;
        }
        return false;  // refused the way a named file would be (no right, read-only, full)
    }
    std::span<const std::uint8_t> rest(kProbeContent);
    bool written = true;
    while (written && !rest.empty()) {
        const auto some = os::file_descriptor::write_some(*descriptor, rest.data(), rest.size());
        written = some.has_value() && *some > 0;
        if (written) {
            rest = rest.subspan(*some);
        }
    }
    const bool closed = os::file_descriptor::close(*descriptor).has_value();
    return written && closed;
}

}  // namespace

bool can_write_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return false;
    }
    if (const auto unnamed = write_unnamed_probe(folder)) {
        return *unnamed;
    }
    return can_write_folder_with_named_probe(folder);
}

bool can_write_folder_with_named_probe(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return false;
    }
    auto probe = create_probe(folder);
    if (!probe) {
        return false;
    }
    auto written = probe->write_all(kProbeContent);
    if (written) {
        written = probe->close();
    }
    // `probe` is not kept: it removes the file it created as it ends, whether or not the write succeeded.
    return written.has_value();
}

}  // namespace kestrune::library
