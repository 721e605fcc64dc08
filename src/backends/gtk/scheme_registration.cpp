/*
 * Makes this program the desktop's default handler for URL schemes by means of a desktop entry.
 * `register_scheme` checks its input, then looks for an entry in the system data folders that
 * already names this program; if there is one, the user's own entry and program link are removed
 * and the system entry is made the default. Otherwise it works out the Exec text, writes one entry
 * listing the schemes registered so far, and makes that the default. Steps whose result is already
 * in place are skipped, and failures come back as text.
 */
#include "backends/gtk/scheme_registration.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib.h>
#include <unistd.h>

#include "backends/gtk/error_text.hpp"
#include "backends/gtk/gobject_ptr.hpp"

namespace kestrune::gtk {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSchemeHandlerType = "x-scheme-handler/";
constexpr std::string_view kLinkFolder = "kestrune";

// Compared by range rather than with isalpha, whose answer depends on the locale and which is
// undefined for negative char values.
bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// A value of the desktop-entry string type: backslash and line breaks escaped.
std::string escaped_value(std::string_view text) {
    // An unescaped line break would end the value and turn the rest of the name into a line of its
    // own in the entry.
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// An empty path stands for GLib's user data folder. A relative one is refused, since it would
// point elsewhere whenever the working directory changes.
std::expected<fs::path, std::string> user_data_home(const fs::path& configured) {
    fs::path home = configured.empty() ? fs::path(g_get_user_data_dir()) : configured;
    if (!home.is_absolute()) {
        return std::unexpected("The user's data folder " + home.string() + " is not an absolute path");
    }
    return home;
}

// Points `link` at `target`, replacing an older link (never anything else) in one rename.
std::expected<void, std::string> ensure_link(const fs::path& link, const fs::path& target) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target has gone still counts as a
    // link and can be replaced.
    const auto status = fs::symlink_status(link, error);
    if (fs::is_symlink(status)) {
        if (fs::read_symlink(link, error) == target && !error) {
            return {};
        }
    } else if (fs::exists(status)) {
        return std::unexpected("Couldn't link the program: " + link.string() + " is in the way");
    }
    fs::create_directories(link.parent_path(), error);
    if (error) {
        return std::unexpected("Couldn't create folder: " + error.message());
    }
    // The new link is made in the same folder, so the rename stays within one file system and
    // replaces the old link in one step. The process ID keeps two running instances apart: process
    // 412 uses the suffix ".new-412".
    fs::path fresh = link;
    fresh += ".new-" + std::to_string(::getpid());
    // A link left behind by an earlier process with the same ID would make create_symlink fail.
    if (fs::is_symlink(fs::symlink_status(fresh, error))) {
        fs::remove(fresh, error);
    }
    fs::create_symlink(target, fresh, error);
    if (!error) {
        fs::rename(fresh, link, error);
    }
    if (error) {
        // Clean-up gets its own error code, so the message below still tells why linking failed.
        std::error_code ignored;
        fs::remove(fresh, ignored);
        return std::unexpected("Couldn't link the program: " + error.message());
    }
    return {};
}

// Writes `text` unless the file already holds exactly it; GLib writes a temporary file and renames it over.
std::expected<void, std::string> write_if_changed(const fs::path& file, const std::string& text) {
    gchar* current = nullptr;
    gsize length = 0;
    // A file that is missing or can't be read is no error here; it is simply written below.
    if (g_file_get_contents(file.c_str(), &current, &length, nullptr)) {
        const bool same = std::string_view(current, length) == text;
        g_free(current);
        if (same) {
            return {};
        }
    }
    GError* error = nullptr;
    if (!g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
        return std::unexpected("Couldn't write the desktop entry: " + take_error_text(error, file.string()));
    }
    return {};
}

// The entry file must already be on disk, because it is loaded from there. `entry_id` must be its
// file name, as that is what the current default is compared with.
std::expected<void, std::string> make_default_handler(const fs::path& entry_file, const std::string& entry_id,
                                                      std::string_view scheme) {
    const std::string type = std::string(kSchemeHandlerType) + std::string(scheme);
    auto current = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_type(type.c_str(), FALSE));
    if (current) {
        const char* id = g_app_info_get_id(current.get());
        // The ID says nothing about the folder, so a user entry and a system entry of the same
        // name count as the same handler and the user's associations are not rewritten.
        if (id != nullptr && entry_id == id) {
            return {};
        }
    }
    auto entry = GObjectPtr<GDesktopAppInfo>::adopt(g_desktop_app_info_new_from_filename(entry_file.c_str()));
    if (!entry) {
        return std::unexpected("The desktop entry " + entry_file.string() + " can't be read");
    }
    GError* error = nullptr;
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(entry.get()), type.c_str(), &error)) {
        return std::unexpected("Couldn't make KESTRUNE the handler of " + std::string(scheme) +
                               " links: " + take_error_text(error, type));
    }
    return {};
}

}  // namespace

// Accepts paths that can stand in an Exec line without quotes. A path with a space, a '%' or a
// non-ASCII letter is not plain, and neither is a relative or empty one.
bool is_plain_exec_path(const fs::path& program) {
    const std::string& text = program.native();
    return program.is_absolute() && std::ranges::all_of(text, [](char c) {
               return is_ascii_letter(c) || is_ascii_digit(c) || c == '/' || c == '.' || c == '_' ||
                      c == '+' || c == '-';
           });
}

// A plain path comes back unchanged, another one in double quotes with its special characters
// escaped, and one that an entry can't carry as an error. The result is ready for the Exec line
// and must not be escaped again.
std::expected<std::string, std::string> exec_program_text(const fs::path& program) {
    const std::string& text = program.native();
    if (!program.is_absolute()) {
        return std::unexpected("The program path " + text + " is not absolute");
    }
    if (is_plain_exec_path(program)) {
        return text;
    }
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return std::unexpected(std::string("The program path is not UTF-8 text"));
    }
    // Quoted: '"', '`', '$' and '\' take a backslash, and every backslash is then doubled by the
    // string-value rule.
    std::string quoted = "\"";
    for (char c : text) {
        // Where char is signed, the bytes of a non-ASCII letter are negative and would pass for
        // control characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return std::unexpected(std::string("The program path holds a control character"));
        }
        switch (c) {
            case '"':
            case '`':
            case '$':
                // Writes two backslashes before the character. Reading the string value turns them
                // into one, and reading the quoted argument then drops that one, leaving the bare
                // character.
                quoted += "\\\\";
                quoted += c;
                break;
            case '\\':
                // Writes four backslashes for one: the string value rule halves them to two, and
                // the quoting rule to one.
                quoted += "\\\\\\\\";
                break;
            case '%':
                // GLib checks that the program exists before expanding "%%", so no launcher would find it.
                return std::unexpected(
                    std::string("A program path holding '%' can't be named in a desktop entry"));
            default:
                quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

// Only lower case is accepted: "demo+1" passes, "Demo" and "1demo" do not. Semicolons and line
// breaks are ruled out as well, which matters because schemes go into the MimeType line unescaped.
bool is_scheme_name(std::string_view scheme) {
    if (scheme.empty() || !(scheme.front() >= 'a' && scheme.front() <= 'z')) {
        return false;
    }
    return std::ranges::all_of(scheme, [](char c) {
        return (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
    });
}

std::string desktop_entry_text(const SchemeHandlerEntry& entry) {
    std::string mime_types;
    for (const auto& scheme : entry.schemes) {
        // The semicolon ends each item instead of standing between items, so the last scheme has
        // one too.
        mime_types += std::string(kSchemeHandlerType) + scheme + ";";
    }
    // The name and ID are escaped here, but `exec_program` must arrive ready for use, since
    // escaping it again would double its backslashes. The launcher puts the link in place of %u.
    // The last line is the mark by which `remove_own_entry` knows a file written here, so the two
    // must change together.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           escaped_value(entry.name) +
           "\n"
           "Exec=" +
           entry.exec_program +
           " %u\n"
           "Icon=" +
           escaped_value(entry.application_id) +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "MimeType=" +
           mime_types + "\n" + std::string(kWrittenAtStartKey) + "=true\n";
}

DesktopEntrySchemeRegistrar::DesktopEntrySchemeRegistrar(std::string application_id, std::string name,
                                                         fs::path program, fs::path data_home,
                                                         std::vector<fs::path> system_data_dirs)
    : application_id_(std::move(application_id)),
      name_(std::move(name)),
      program_(std::move(program)),
      data_home_(std::move(data_home)),
      system_data_dirs_(std::move(system_data_dirs)) {
    // An empty list means GLib's system data folders, so a caller can't use it to ask for no
    // folders at all.
    if (system_data_dirs_.empty()) {
        for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
            system_data_dirs_.emplace_back(*dir);
        }
    }
}

// Finds an entry that has our ID, lists the scheme and starts this very program. The folders are
// tried in order and the first fit wins; an entry that fails a test does not end the search.
std::optional<fs::path> DesktopEntrySchemeRegistrar::installed_entry(std::string_view scheme) const {
    const std::string type = std::string(kSchemeHandlerType) + std::string(scheme);
    for (const fs::path& dir : system_data_dirs_) {
        if (!dir.is_absolute()) {
            continue;
        }
        const fs::path file = dir / "applications" / (application_id_ + ".desktop");
        // GLib refuses an entry whose program cannot be found, so a loaded entry names an existing one.
        auto entry = GObjectPtr<GDesktopAppInfo>::adopt(g_desktop_app_info_new_from_filename(file.c_str()));
        if (!entry) {
            continue;
        }
        const char* const* types = g_app_info_get_supported_types(G_APP_INFO(entry.get()));
        const bool handles = types != nullptr && g_strv_contains(types, type.c_str());
        const char* executable = g_app_info_get_executable(G_APP_INFO(entry.get()));
        // The entry may give a bare program name, which is looked up in PATH; the result is a new
        // string to be freed, or null.
        gchar* found = executable != nullptr ? g_find_program_in_path(executable) : nullptr;
        std::error_code error;
        // Compares the files rather than the path texts, so an entry that reaches the program
        // through a symbolic link still matches. A file that can't be examined counts as a
        // different program.
        const bool this_program = found != nullptr && fs::equivalent(found, program_, error) && !error;
        g_free(found);
        if (handles && this_program) {
            return file;
        }
    }
    return std::nullopt;
}

// Removes what earlier registrations left in the user's data folder: the entry if it carries our
// mark, and the program link. Finding neither is a success.
std::expected<void, std::string> DesktopEntrySchemeRegistrar::remove_own_entry(
    const fs::path& data_home) const {
    std::error_code error;
    const fs::path entry_file = data_home / "applications" / (application_id_ + ".desktop");
    if (fs::is_regular_file(fs::symlink_status(entry_file, error))) {
        gchar* text = nullptr;
        gsize length = 0;
        // Stays false when the file can't be read, so an entry of unknown origin is left in place.
        bool ours = false;
        if (g_file_get_contents(entry_file.c_str(), &text, &length, nullptr)) {
            // The line breaks on both sides make the mark match a whole line, not a part of a
            // longer one.
            const std::string marker = "\n" + std::string(kWrittenAtStartKey) + "=true\n";
            ours = std::string_view(text, length).find(marker) != std::string_view::npos;
            g_free(text);
        }
        // remove also returns false when the file has already gone, so only a set error code
        // counts as a failure.
        if (ours && !fs::remove(entry_file, error) && error) {
            return std::unexpected("Couldn't remove the desktop entry: " + error.message());
        }
    }
    const fs::path link = data_home / kLinkFolder / application_id_;
    if (fs::is_symlink(fs::symlink_status(link, error)) && !fs::remove(link, error) && error) {
        return std::unexpected("Couldn't remove the program link: " + error.message());
    }
    return {};
}

// Chooses the Exec text: a plain program path as it is, otherwise a link with a plain path that
// points to the program, and failing that the quoted path. A program in a folder named "my app" is
// thus started through the link. This may create or replace that link on disk.
std::expected<std::string, std::string> DesktopEntrySchemeRegistrar::exec_program() {
    if (is_plain_exec_path(program_)) {
        return program_.native();
    }
    auto home = user_data_home(data_home_);
    if (!home) {
        return std::unexpected(home.error());
    }
    const fs::path link = *home / kLinkFolder / application_id_;
    // The link's own path can be unfit too, for instance when the user's data folder has a space
    // in its name.
    if (!is_plain_exec_path(link)) {
        return exec_program_text(program_);  // no plain place for a link: the quoted path is the best left
    }
    if (auto linked = ensure_link(link, program_); !linked) {
        return std::unexpected(linked.error());
    }
    return link.native();
}

std::expected<void, std::string> DesktopEntrySchemeRegistrar::register_scheme(std::string_view scheme) {
    // Checked before anything on disk changes, because the scheme becomes part of a MIME type and
    // of the entry's text.
    if (!is_scheme_name(scheme)) {
        return std::unexpected("The scheme " + std::string(scheme) + " can't be registered");
    }
    if (!program_.is_absolute()) {
        return std::unexpected("The program's own path is unknown: " + program_.string());
    }
    auto home = user_data_home(data_home_);
    if (!home) {
        return std::unexpected(home.error());
    }
    const std::string entry_id = application_id_ + ".desktop";
    if (auto installed = installed_entry(scheme)) {
        // The package's entry has the same name as ours, so ours would hide it: it goes.
        if (auto removed = remove_own_entry(*home); !removed) {
            return removed;
        }
        // Comes after the removal, so that the ID no longer leads to the user's copy.
        return make_default_handler(*installed, entry_id, scheme);
    }
    auto exec = exec_program();
    if (!exec) {
        return std::unexpected(exec.error());
    }
    // The entry file is rewritten as a whole, so it has to list earlier schemes too: after "a" and
    // then "b" it names both. Calls for one application ID should therefore share one registrar,
    // as another would write its own list over this one. A scheme stays listed even if a later
    // step fails.
    if (std::ranges::find(schemes_, scheme) == schemes_.end()) {
        schemes_.emplace_back(scheme);
    }

    const fs::path applications = *home / "applications";
    std::error_code error;
    // Folders that already exist are not an error.
    fs::create_directories(applications, error);
    if (error) {
        return std::unexpected("Couldn't create folder: " + error.message());
    }
    const fs::path entry_file = applications / entry_id;
    const std::string text = desktop_entry_text(SchemeHandlerEntry{
        .application_id = application_id_,
        .name = name_,
        .exec_program = *exec,
        .schemes = schemes_,
    });
    // A failed write ends the registration here, before the default handler is touched.
    if (auto written = write_if_changed(entry_file, text); !written) {
        return written;
    }
    return make_default_handler(entry_file, entry_id, scheme);
}

}  // namespace kestrune::gtk
