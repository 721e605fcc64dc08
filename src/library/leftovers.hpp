#pragma once
// What a crash, a kill, a power cut or a shutdown that could not wait leaves of this application's own
// temporary files, and their removal: the hidden ".kestrune-<16 hex digits>.part" of pending sample files
// (pending_file.hpp) in the library folder and its "Dragged Samples", and "settings.json.tmp-<12 hex digits>"
// beside the settings file. Nothing else is ever removed: only regular files whose whole name has exactly
// that form.
//
// A temporary that a live writer still holds is never removed. A writer holds the file's advisory lock for
// as long as the file is pending, so one of this machine's writers is seen at once. A folder on a network
// share (or any FUSE mount, which may be one) can also hold the files of another machine's instance, whose
// lock this machine may not see: there a temporary is removed only once it has also not changed for
// kLeftoverAge, far longer than a writer ever goes without writing (an upload that stops for two minutes
// ends its call, and the file with it).

#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

namespace kestrune::library {

inline constexpr std::chrono::minutes kLeftoverAge{15};

enum class TemporaryKind { sample, settings };

// Whether `name` is the whole name of one of this application's temporaries of that kind.
bool is_temporary_name(std::string_view name, TemporaryKind kind);

struct Reclaimed {
    std::vector<std::filesystem::path> removed;
    std::vector<std::filesystem::path> kept;  // in use, or too recent on a folder another machine may write
    // Takes `other`'s files in as well.
    void add(Reclaimed other);
};

// Removes the leftover temporaries of `kind` directly inside `folder`. A folder that cannot be listed
// gives nothing.
Reclaimed reclaim_leftovers(const std::filesystem::path& folder, TemporaryKind kind);

// The sample temporaries of a library folder and of its "Dragged Samples".
Reclaimed reclaim_library_leftovers(const std::filesystem::path& library_folder);

}  // namespace kestrune::library
