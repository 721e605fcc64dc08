#include "drag/drag_files.hpp"

#include <system_error>

namespace kestrune::drag {

namespace {

// Something the file system can report metadata for (links followed); any error counts as nothing there.
bool something_exists_at(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) && !error;
}

// Deletes the staged file; a folder that has taken its place is left alone. Failures are ignored.
void delete_staged_file(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) {
        return;
    }
    std::filesystem::remove(path, error);
}

}  // namespace

void DragFiles::insert(std::string id, DragFileEntry entry) {
    std::lock_guard lock(mutex_);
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
    found->second.dropped_out = true;
    return true;
}

bool DragFiles::discard_undelivered(std::string_view id) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end() || !found->second.written || found->second.dropped_out) {
        return false;
    }
    delete_staged_file(found->second.path);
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
