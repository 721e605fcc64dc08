#include "backends/gtk/log.hpp"

#include <cstring>
#include <string>

#include <glib.h>

namespace kestrune::gtk {

namespace {

bool debug_switched_on() {
    const char* value = g_getenv(kLogVariable);
    return value != nullptr && g_ascii_strcasecmp(value, "debug") == 0;
}

bool is_our_domain(const GLogField* fields, gsize count) {
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) {
            return fields[i].length < 0 && fields[i].value != nullptr &&
                   std::strcmp(static_cast<const char*>(fields[i].value), kLogDomain) == 0;
        }
    }
    return false;
}

// GLib's default writer drops debug messages unless G_MESSAGES_DEBUG names their domain; with the
// application's own switch on, its domain's debug messages are written out as GLib would write them.
GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer on) {
    if (on != nullptr && (level & G_LOG_LEVEL_DEBUG) != 0 && is_our_domain(fields, count)) {
        return g_log_writer_standard_streams(level, fields, count, nullptr);
    }
    return g_log_writer_default(level, fields, count, nullptr);
}

}  // namespace

void configure_logging() {
    // Debug and informational messages too go to standard error, never mixed into standard output.
    g_log_writer_default_set_use_stderr(TRUE);
    g_log_set_writer_func(&write_log, debug_switched_on() ? GINT_TO_POINTER(1) : nullptr, nullptr);
}

void GLibLog::debug(std::string_view message) {
    const std::string text(message);
    g_log_structured(kLogDomain, G_LOG_LEVEL_DEBUG, "MESSAGE", "%s", text.c_str());
}

}  // namespace kestrune::gtk
