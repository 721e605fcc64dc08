#pragma once
// The registry of staged drag files: which file belongs to which sample id. One lock guards the map, and it
// is held only for one lookup, insert, mark or removal at a time, never while a file is written or a drag
// runs.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::drag {

struct DragFileEntry {
    std::filesystem::path path;  // the staged file, as the writing routine returned it
    bool written = false;        // prepare_drag wrote the file itself (false: an identical file was reused)
    bool dropped_out = false;    // a drag of this sample ended with a drop outside the main window
    bool operator==(const DragFileEntry&) const = default;
};

class DragFiles {
  public:
    // Keys are sample ids in lower case; the callers lower them.

    // Adds the entry, replacing the whole entry that the id had. A replaced entry's file stays on disk.
    void insert(std::string id, DragFileEntry entry);

    // The entry's path, when the id has an entry and something exists at its path now.
    std::optional<std::filesystem::path> find_existing(std::string_view id) const;

    // Marks the id's entry as dropped out of the window; false when the id has no entry.
    bool mark_dropped_out(std::string_view id);

    // Removes the id's entry and deletes its file, but only when prepare_drag wrote that file and it was
    // never dropped out of the window; any other entry stays as it is. A failed deletion is ignored.
    // True when the entry was removed.
    bool discard_undelivered(std::string_view id);

    // A copy of the id's entry, if any.
    std::optional<DragFileEntry> entry(std::string_view id) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, DragFileEntry, std::less<>> entries_;
};

}  // namespace kestrune::drag
