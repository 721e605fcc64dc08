#include "drag/drag_file_commands.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "base/file_system_rule.hpp"
#include "library/library_folder.hpp"
#include "library/path_text.hpp"
#include "library/sample_file_name.hpp"
#include "library/store_sample_file.hpp"

namespace kestrune::drag {

// "Dragged Samples" inside the library folder (which exists by now), created when missing. It must be a
// real folder: staged files carry names the page chose, and a link here would send them into whatever folder
// it names. A link, anything else in its place, or a failure to create it is "DOWNLOAD_FOLDER_UNAVAILABLE"
// (the system's text is not passed on). The library folder itself may be a link the user made.
base::Result<std::filesystem::path> staging_folder(const std::filesystem::path& library_folder) {
    base::check_file_system_use("staging folder");
    auto folder = library_folder / std::string(kStagingFolderName);
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    if (error || !std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)) || error) {
        return base::fail(std::string(library::kFolderUnavailable));
    }
    return folder;
}

std::optional<std::filesystem::path> staging_folder_in_use(const library::SettingsStore& settings) {
    auto library_folder = library::resolve_library_folder(settings);
    if (!library_folder) {
        return std::nullopt;
    }
    auto folder = staging_folder(*library_folder);
    if (!folder) {
        return std::nullopt;
    }
    return *folder;
}

base::Result<bridge::FileWork> begin_prepare_drag(DragFiles& files, const library::SettingsStore& settings,
                                                  std::string_view lowered_sample_id,
                                                  const base::RawInput& input) {
    auto name = library::sample_file_name(input.headers);
    if (!name) {
        return std::unexpected(name.error());
    }
    return [&files, &settings, &input, id = std::string(lowered_sample_id),
            name = std::move(*name)]() -> bridge::CommandOutcome {
        auto library_folder = library::resolve_library_folder(settings);
        if (!library_folder) {
            return std::unexpected(library_folder.error());
        }
        auto folder = staging_folder(*library_folder);
        if (!folder) {
            return std::unexpected(folder.error());
        }
        // Staging never keeps two copies of the same sample, so the user's duplicate setting is not read.
        auto stored = library::store_sample_body(
            *folder, name, input.body, library::DuplicateMode::reuse_identical, library::Durability::staged);
        if (!stored) {
            return std::unexpected(stored.error());
        }
        std::string reply = library::path_text(stored->path);
        files.insert(id, DragFileEntry{stored->path, stored->written, false, stored->identity});
        return nlohmann::json(std::move(reply));
    };
}

bridge::CommandOutcome prepare_drag(DragFiles& files, const library::SettingsStore& settings,
                                    std::string_view lowered_sample_id, const base::RawInput& input) {
    auto work = begin_prepare_drag(files, settings, lowered_sample_id, input);
    if (!work) {
        return std::unexpected(work.error());
    }
    return (*work)();
}

bridge::CommandOutcome has_drag_file(const DragFiles& files, std::string_view lowered_id) {
    return nlohmann::json(files.find_existing(lowered_id).has_value());
}

}  // namespace kestrune::drag
