#pragma once
// The Start-menu shortcut's App User Model ID. The installer makes the shortcut but cannot give it the ID the
// process takes (see taskbar_identity.hpp), so the program gives it to the shortcut itself: only to the one
// that starts this very program, and only when the ID it carries differs. Needs COM on the calling thread.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::win32 {

// The shortcut the installer makes: "<product name>.lnk" in the user's Start-menu programs folder; nullopt
// when that folder cannot be found.
std::optional<std::filesystem::path> start_menu_shortcut(std::string_view product_name);

// What became of the shortcut.
enum class ShortcutIdentity {
    written,      // it now carries the ID
    already_set,  // it carried the ID already: nothing was written
    not_ours,     // it starts another program (or another copy): left alone
    no_shortcut,  // there is none: nothing was made
};

// Gives the shortcut at `shortcut` the App User Model ID `application_id` when it starts `program` and
// carries another ID or none. A failure text when the shortcut cannot be read or written; the file is then
// as it was.
std::expected<ShortcutIdentity, std::string> give_shortcut_identity(const std::filesystem::path& shortcut,
                                                                    const std::filesystem::path& program,
                                                                    std::string_view application_id);

// The App User Model ID the shortcut carries; nullopt when none, a failure text when it cannot be read.
std::expected<std::optional<std::string>, std::string> shortcut_identity(
    const std::filesystem::path& shortcut);

}  // namespace kestrune::win32
