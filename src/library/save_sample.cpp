#include "library/save_sample.hpp"

#include <string>

#include "library/library_folder.hpp"
#include "library/path_text.hpp"
#include "library/sample_file_name.hpp"
#include "library/store_sample_file.hpp"
#include "os/temporary_body.hpp"

namespace kestrune::library {

base::Result<bridge::FileWork> begin_save_sample(const SettingsStore& store, const base::RawInput& input) {
    auto name = sample_file_name(input.headers);
    if (!name) {
        return std::unexpected(name.error());
    }
    auto choice = library_folder_choice(store);
    if (!choice) {
        return std::unexpected(choice.error());
    }
    const auto mode = store.duplicate_mode();
    return [&store, &input, name = std::move(*name), choice = std::move(*choice),
            mode]() -> bridge::CommandOutcome {
        auto folder = resolve_library_folder(choice);
        if (!folder) {
            return std::unexpected(folder.error());
        }
        if (!store.can_write_folder(*folder)) {
            return base::fail(std::string(kFolderUnavailable));
        }
        auto stored = store_sample_body(*folder, name, input.body, mode);
        if (!stored) {
            return std::unexpected(stored.error());
        }
        return path_text(stored->path);
    };
}

std::optional<base::Bytes> place_sample_body(const SettingsStore& store, std::uint64_t total,
                                             os::Durability durability) {
    if (total < kFileBodyMinimum) {
        return std::nullopt;
    }
    auto choice = library_folder_choice(store);
    if (!choice) {
        return std::nullopt;
    }
    auto body = os::TemporaryBody::create(choice->folder, total, durability);
    if (!body) {
        return std::nullopt;
    }
    return base::Bytes::backed_by(std::move(body));
}

}  // namespace kestrune::library
