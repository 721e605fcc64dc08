#include "library/write_probe.hpp"

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>

#include "base/file_system_rule.hpp"
#include "library/new_file.hpp"
#include "library/pending_file.hpp"

namespace kestrune::library {

namespace {

constexpr std::array<std::uint8_t, 2> kProbeContent{'o', 'k'};
constexpr int kSpareNameAttempts = 16;

// The probe's own name first, then spare names beside it, so the answer does not depend on what was left at
// the probe's name.
std::filesystem::path probe_name(const std::filesystem::path& folder, int attempt,
                                 std::random_device& random) {
    const std::string name(kWriteTestFileName);
    return folder / (attempt == 0 ? name : name + "-" + std::to_string(random()));
}

bool is_folder(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

}  // namespace

bool can_write_folder(const std::filesystem::path& folder) {
    base::check_file_system_use("write test");
    if (!is_folder(folder)) {
        return false;
    }
    auto probe = PendingFile::create(folder);
    if (!probe || !probe->write_all(kProbeContent)) {
        return false;
    }
    std::random_device random;
    for (int attempt = 0; attempt <= kSpareNameAttempts; ++attempt) {
        const auto path = probe_name(folder, attempt, random);
        auto named = probe->name_as(path);
        if (named) {
            os::remove_if_same_file(path, probe->identity());
            return true;
        }
        if (named.error() != std::errc::file_exists) {
            return false;
        }
    }
    return false;
}

bool can_write_folder_with_named_probe(const std::filesystem::path& folder) {
    base::check_file_system_use("write test");
    if (!is_folder(folder)) {
        return false;
    }
    std::random_device random;
    for (int attempt = 0; attempt <= kSpareNameAttempts; ++attempt) {
        auto probe = NewFile::create(probe_name(folder, attempt, random));
        if (!probe) {
            if (probe.error() == std::errc::file_exists) {
                continue;
            }
            return false;
        }
        auto written = probe->write_all(kProbeContent);
        if (written) {
            written = probe->close();
        }
        // `probe` is not kept: it removes the file it created as it ends, whether or not the write succeeded.
        return written.has_value();
    }
    return false;
}

}  // namespace kestrune::library
