/*
 * Splits a save in two: the file name is settled first, so a bad header fails before any file work
 * exists, and the returned lambda then finds the folder, tests it and stores the body.
 */
#include "library/save_sample.hpp"

#include <string>

#include "library/library_folder.hpp"
#include "library/path_text.hpp"
#include "library/sample_file_name.hpp"
#include "library/store_sample_file.hpp"

namespace kestrune::library {

base::Result<bridge::FileWork> begin_save_sample(const SettingsStore& store, const base::RawInput& input) {
    auto name = sample_file_name(input.headers);
    if (!name) {
        return std::unexpected(name.error());
    }
    return [&store, &input, name = std::move(*name)]() -> bridge::CommandOutcome {
        auto folder = resolve_library_folder(store);
        if (!folder) {
            return std::unexpected(folder.error());
        }
        if (!store.can_write_folder(*folder)) {
            return base::fail(std::string(kFolderUnavailable));
        }
        // duplicate_mode loads the settings file at this point, so a mode changed after the call
        // arrived still applies.
        auto stored = store_sample_body(*folder, name, input.body, store.duplicate_mode());
        if (!stored) {
            return std::unexpected(stored.error());
        }
        return path_text(stored->path);
    };
}

std::optional<std::filesystem::path> saving_folder(const SettingsStore& store) {
    auto folder = resolve_library_folder(store);
    if (!folder) {
        // The reason is dropped here; begin_save_sample resolves the folder again and reports it.
        return std::nullopt;
    }
    return *folder;
}

}  // namespace kestrune::library
