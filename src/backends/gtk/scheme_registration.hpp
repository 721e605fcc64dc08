#pragma once
// Links of the application's own schemes open this program, for the current user: a desktop entry in the
// user's applications folder names the program and the schemes, and is made the default handler of each.
// An installed program whose package's entry already handles the scheme writes no entry of its own.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scheme_registrar.hpp"

namespace kestrune::gtk {

struct SchemeHandlerEntry {
    std::string application_id;  // the entry is "<application id>.desktop"; also its icon name
    std::string name;            // the product name shown for the handler
    std::string exec_program;    // the Exec program, already in desktop-entry form (see exec_program_text)
    std::vector<std::string> schemes;
};

// The program as the first word of an Exec line: the bare path when it holds only [A-Za-z0-9/._+-];
// otherwise quoted and escaped by the desktop-entry rules. An error for a path no entry can carry (not
// absolute, not UTF-8, a control character, a "%").
std::expected<std::string, std::string> exec_program_text(const std::filesystem::path& program);

// True when exec_program_text gives the bare path: every launcher (xdg-open's generic mode ignores quotes)
// then reads it the same way.
bool is_plain_exec_path(const std::filesystem::path& program);

// A scheme name as the URL parser keeps it: an ASCII lower-case letter, then letters, digits, "+", "-", ".".
bool is_scheme_name(std::string_view scheme);

// The whole desktop entry, byte for byte as written. It carries kWrittenAtStartKey, by which a later start
// knows the entry for its own.
std::string desktop_entry_text(const SchemeHandlerEntry& entry);

inline constexpr std::string_view kWrittenAtStartKey = "X-KESTRUNE-Written-At-Start";

// Registers schemes one after the other for one program, in its desktop entry. Main thread.
class DesktopEntrySchemeRegistrar final : public platform::SchemeRegistrar {
  public:
    // `program`: the running executable; `data_home`: $XDG_DATA_HOME (absolute), or empty for GLib's value;
    // `system_data_dirs`: where installed entries live ($XDG_DATA_DIRS), or empty for GLib's value.
    DesktopEntrySchemeRegistrar(std::string application_id, std::string name, std::filesystem::path program,
                                std::filesystem::path data_home = {},
                                std::vector<std::filesystem::path> system_data_dirs = {});

    // When an installed entry <system data dir>/applications/<application id>.desktop lists the scheme and
    // starts this very program, removes the entry (and program link) that an earlier start wrote, which
    // would hide the installed one, and makes the installed entry the default handler unless it already is.
    // Otherwise writes <data home>/applications/<application id>.desktop (only when its text changes,
    // through a temporary file renamed over it) listing every scheme registered so far, then makes it the
    // default handler of x-scheme-handler/<scheme> unless it already is. Idempotent; a failure text
    // otherwise.
    std::expected<void, std::string> register_scheme(std::string_view scheme) override;

  private:
    // The program as Exec should name it: itself when its path is plain, else a link to it, kept in
    // <data home>/kestrune/ under the application id.
    std::expected<std::string, std::string> exec_program();

    // The installed entry of this program that handles `scheme`, if there is one.
    std::optional<std::filesystem::path> installed_entry(std::string_view scheme) const;

    // Removes what earlier starts wrote for this program: the entry when it carries kWrittenAtStartKey, and
    // the program link. Anything else in their places stays.
    std::expected<void, std::string> remove_own_entry(const std::filesystem::path& data_home) const;

    std::string application_id_;
    std::string name_;
    std::filesystem::path program_;
    std::filesystem::path data_home_;
    std::vector<std::filesystem::path> system_data_dirs_;
    std::vector<std::string> schemes_;
};

}  // namespace kestrune::gtk
