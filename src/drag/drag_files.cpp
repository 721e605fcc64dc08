/*
 * Keeps two records under one mutex: the entries by sample id, and the identities of files that a
 * drag carried out. mark_dropped_out adds to the second and discard_undelivered consults it before
 * deleting, so a file's history outlasts the entry that recorded it. Lookups return copies, so
 * callers hold nothing that points into the map.
 */
#include "drag/drag_files.hpp"

#include <system_error>

#include "base/file_system_rule.hpp"

namespace kestrune::drag {

namespace {

// Something the file system can report metadata for (links followed); any error counts as nothing there.
bool something_exists_at(const std::filesystem::path& path) {
    base::check_file_system_use("look for a staged file");
    std::error_code error;
    return std::filesystem::exists(path, error) && !error;
}

}  // namespace

void DragFiles::insert(std::string id, DragFileEntry entry) {
    std::lock_guard lock(mutex_);
    // Leaves dropped_files_ alone: a new entry for a file already carried out may start with
    // dropped_out false, yet discard_undelivered still keeps that file.
    entries_.insert_or_assign(std::move(id), std::move(entry));
}

std::optional<std::filesystem::path> DragFiles::find_existing(std::string_view id) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end() || !something_exists_at(found->second.path)) {
        return std::nullopt;
    }
    return found->second.path;
}

bool DragFiles::mark_dropped_out(std::string_view id) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) {
        return false;
    }
    DragFileEntry& entry = found->second;
    entry.dropped_out = true;
    // An entry without a recorded identity is identified by what is at its path now; if that gives
    // nothing, just the entry's flag is set.
    if (auto file = entry.identity ? entry.identity : os::identity_at(entry.path)) {
        dropped_files_.insert(*file);
    }
    return true;
}

bool DragFiles::discard_undelivered(std::string_view id) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end() || !found->second.written || found->second.dropped_out) {
        return false;
    }
    const DragFileEntry& entry = found->second;
    if (entry.identity && !dropped_files_.contains(*entry.identity)) {
        os::remove_if_same_file(entry.path, *entry.identity);
    }
    // Erased last, because `entry` refers into the map. The entry goes even when its file was
    // kept.
    entries_.erase(found);
    return true;
}

std::optional<DragFileEntry> DragFiles::entry(std::string_view id) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace kestrune::drag
