/*
 * Finds this application's abandoned temporary files by their exact names and removes those no
 * longer in use. reclaim_leftovers first lists the candidates in one folder, then puts each
 * through remove_leftover, which checks lock, age and identity, and sorts the paths into removed
 * and kept. The library sweep does this for the folder and its staging subfolder and merges the
 * results.
 */
#include "library/leftovers.hpp"

#include <algorithm>
#include <string>

#include "base/file_system_rule.hpp"
#include "library/library_folder.hpp"
#include "library/pending_file.hpp"
#include "library/replace_file.hpp"
#include "library/settings_store.hpp"
#include "os/file_descriptor.hpp"

namespace kestrune::library {

namespace {

// Upper-case digits are refused, and an empty text passes, so callers check the length as well.
bool all_hex(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether the leftover at `path` may go: nobody holds it and, where another machine may write the folder,
// it has not changed for kLeftoverAge. Removed while its lock is held, and only while the name still leads
// to the file that was looked at.
bool remove_leftover(const std::filesystem::path& path, bool local) {
    // Taken before the lock and compared again at removal: if the name is given to another file in
    // between, that file stays.
    const auto identity = os::identity_at(path);
    if (!identity) {
        return false;
    }
    const auto locked = os::file_descriptor::open_locked(path);
    // Where the file system has no locks, the work goes on without one; on a folder that isn't
    // local the age test still applies.
    if (!locked && locked.error() != std::errc::not_supported) {
        return false;  // held by its writer, not a regular file, or unreadable
    }
    bool old_enough = local;
    if (!local) {
        std::error_code error;
        const auto changed = std::filesystem::last_write_time(path, error);
        // An unreadable time counts as too recent. A file changed 10 minutes ago stays, one
        // changed 15 minutes ago may go, and a time in the future gives a negative age and stays.
        old_enough = !error && std::filesystem::file_time_type::clock::now() - changed >= kLeftoverAge;
    }
    const bool removed = old_enough && os::remove_if_same_file(path, *identity);
    if (locked) {
        (void)os::file_descriptor::close(*locked);
    }
    return removed;
}

}  // namespace

bool is_temporary_name(std::string_view name, TemporaryKind kind) {
    if (kind == TemporaryKind::sample) {
        if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
            return false;
        }
        const auto digits = name.substr(kTemporaryPrefix.size(),
                                        name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
        // The length is checked exactly: ".kestrune-", 16 digits and ".part" make 31 characters,
        // and a name with 15 or 17 digits is refused.
        return digits.size() == kTemporaryDigits && all_hex(digits);
    }
    const std::string prefix = std::string(kSettingsFileName) + std::string(kReplacementInfix);
    if (!name.starts_with(prefix)) {
        return false;
    }
    const auto digits = name.substr(prefix.size());
    return digits.size() == kReplacementDigits && all_hex(digits);
}

Reclaimed reclaim_leftovers(const std::filesystem::path& folder, TemporaryKind kind) {
    base::check_file_system_use("reclaim leftovers");
    Reclaimed reclaimed;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return reclaimed;
    }
    // Collected first and removed afterwards, so the folder isn't changed while it is being
    // listed.
    std::vector<std::filesystem::path> found;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::error_code status_error;
        // is_regular_file follows links, so a link to a regular file would pass without the
        // is_symlink test.
        if (is_temporary_name(name, kind) && entry.is_regular_file(status_error) &&
            !entry.is_symlink(status_error)) {
            found.push_back(entry.path());
        }
    }
    if (found.empty()) {
        return reclaimed;
    }
    const bool local = os::file_descriptor::on_local_disk(folder);
    for (const auto& path : found) {
        (remove_leftover(path, local) ? reclaimed.removed : reclaimed.kept).push_back(path);
    }
    return reclaimed;
}

}  // namespace kestrune::library

namespace kestrune::library {

void Reclaimed::add(Reclaimed other) {
    removed.insert(removed.end(), other.removed.begin(), other.removed.end());
    kept.insert(kept.end(), other.kept.begin(), other.kept.end());
}

Reclaimed reclaim_library_leftovers(const std::filesystem::path& library_folder) {
    Reclaimed reclaimed = reclaim_leftovers(library_folder, TemporaryKind::sample);
    // A missing staging folder can't be listed and so adds nothing.
    reclaimed.add(reclaim_leftovers(library_folder / kStagingFolderName, TemporaryKind::sample));
    return reclaimed;
}

}  // namespace kestrune::library
