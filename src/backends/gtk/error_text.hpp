#pragma once
// The text of a GLib error: taken over (the error freed, the pointer cleared), or described for the log.

#include <string>
#include <string_view>

#include <glib.h>

namespace kestrune::gtk {

// `fallback` when no error was set (a call that failed without saying why).
inline std::string take_error_text(GError*& error, std::string_view fallback) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : std::string(fallback);
    g_clear_error(&error);
    return text;
}

// The message with its domain and code, for the debug log; the error stays with its owner.
inline std::string describe_error(const GError* error) {
    if (error == nullptr) {
        return "unknown error";
    }
    return std::string(error->message != nullptr ? error->message : "") + " (" +
           g_quark_to_string(error->domain) + " " + std::to_string(error->code) + ")";
}

}  // namespace kestrune::gtk
