#include "library/write_probe.hpp"

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "library/new_file.hpp"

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

}  // namespace

bool can_write_folder(const std::filesystem::path& folder) {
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
