#pragma once
// The text of a GLib error, taken over: the error is freed and the pointer cleared.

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

}  // namespace kestrune::gtk
