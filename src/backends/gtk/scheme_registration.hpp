#pragma once
// Links of the application's own schemes open this program, for the current user: a desktop entry in the
// user's applications folder names the program and the schemes, and is made the default handler of each.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// The whole desktop entry, byte for byte as written.
std::string desktop_entry_text(const SchemeHandlerEntry& entry);

// Registers schemes one after the other for one program. Main thread.
class SchemeRegistrar {
  public:
    // `program`: the running executable; `data_home`: $XDG_DATA_HOME (absolute), or empty for GLib's value.
    SchemeRegistrar(std::string application_id, std::string name, std::filesystem::path program,
                    std::filesystem::path data_home = {});

    // Writes <data home>/applications/<application id>.desktop (only when its text changes, through a
    // temporary file renamed over it) listing every scheme registered so far, then makes it the default
    // handler of x-scheme-handler/<scheme> unless it already is. Idempotent; a failure text otherwise.
    std::expected<void, std::string> register_scheme(std::string_view scheme);

  private:
    // The program as Exec should name it: itself when its path is plain, else a link to it, kept in
    // <data home>/kestrune/ under the application id.
    std::expected<std::string, std::string> exec_program();

    std::string application_id_;
    std::string name_;
    std::filesystem::path program_;
    std::filesystem::path data_home_;
    std::vector<std::string> schemes_;
};

}  // namespace kestrune::gtk
