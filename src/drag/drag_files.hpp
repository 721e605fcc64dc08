#pragma once
// The registry of staged drag files: which file belongs to which sample id. One lock guards the map, and it
// is held only for one lookup, insert, mark or removal at a time, never while a file is written or a drag
// runs.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "os/file_identity.hpp"

namespace kestrune::drag {

struct DragFileEntry {
    std::filesystem::path path;  // the staged file, as the writing routine returned it
    bool written = false;        // prepare_drag wrote the file itself (false: an identical file was reused)
    bool dropped_out = false;    // a drag of this sample ended with a drop outside the main window
    // The file that was written or reused, so that tidying up never deletes a file that took its place.
    std::optional<os::FileIdentity> identity;
    bool operator==(const DragFileEntry&) const = default;
};

class DragFiles {
  public:
    // Keys are sample ids in lower case; the callers lower them.

    // Adds the entry, replacing the whole entry that the id had. A replaced entry's file stays on disk.
    void insert(std::string id, DragFileEntry entry);

    // The entry's path, when the id has an entry and something exists at its path now.
    std::optional<std::filesystem::path> find_existing(std::string_view id) const;

    // Marks the id's entry as dropped out of the window, and its file as one another program may hold now,
    // whichever entries name it later; false when the id has no entry.
    bool mark_dropped_out(std::string_view id);

    // Removes the id's entry when prepare_drag wrote its file and it was never dropped out of the window;
    // any other entry stays as it is. The file is deleted with it only while it is still the file that was
    // written (same device and inode) and no entry ever dropped that file out. A failed deletion is ignored.
    // True when the entry was removed.
    bool discard_undelivered(std::string_view id);

    // A copy of the id's entry, if any.
    std::optional<DragFileEntry> entry(std::string_view id) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, DragFileEntry, std::less<>> entries_;
    // Every file that a drag has carried out of the window: never deleted, whichever id it was staged for.
    std::set<os::FileIdentity> dropped_files_;
};

}  // namespace kestrune::drag
