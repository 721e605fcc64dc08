#pragma once
// Shared set-up for the drag tests: a real temporary Documents and settings folder, the settings store on
// top of them, the registry, and a way to stage samples through prepare_drag itself.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/call.hpp"
#include "drag/drag_file_commands.hpp"
#include "drag/drag_files.hpp"
#include "fakes/fake_platform.hpp"
#include "library/settings_store.hpp"

namespace kestrune::drag::testing {

inline constexpr std::string_view kSampleId = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline constexpr std::string_view kOtherSampleId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

base::RawInput raw_input(std::string_view file_name_header, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

// The entry prepare_drag should have made for the file now at `path` (its identity included).
DragFileEntry entry_for(const std::filesystem::path& path, bool written, bool dropped_out);

class DragFolders {
  public:
    DragFolders();

    std::filesystem::path documents() const { return temp_.path() / "Documents"; }
    std::filesystem::path default_library() const { return documents() / "KESTRUNE"; }
    std::filesystem::path staging() const { return default_library() / "Dragged Samples"; }

    // prepare_drag with a raw body and the header "x-file-name".
    bridge::CommandOutcome prepare(std::string_view id, std::string_view file_name, std::string_view bytes);
    // prepare_drag that must succeed; gives the staged file's path.
    std::filesystem::path stage(std::string_view id, std::string_view file_name, std::string_view bytes);

    fakes::TempDir temp_;
    fakes::FakeKnownFolders known_;
    library::SettingsStore settings_;
    DragFiles files_;
};

}  // namespace kestrune::drag::testing
