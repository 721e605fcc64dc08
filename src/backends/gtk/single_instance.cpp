#include "backends/gtk/single_instance.hpp"

namespace kestrune::gtk {

namespace {

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
    gint count = 0;
    gchar** arguments = g_application_command_line_get_arguments(command_line, &count);
    std::vector<std::string> list;
    list.reserve(static_cast<std::size_t>(count));
    for (gint i = 0; i < count; ++i) {
        list.emplace_back(arguments[i] != nullptr ? arguments[i] : "");
    }
    g_strfreev(arguments);
    return list;
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
    auto& handlers = *static_cast<CommandLineHandlers*>(data);
    const std::vector<std::string> arguments = arguments_of(command_line);
    if (!g_application_command_line_get_is_remote(command_line)) {
        return handlers.own_start(arguments);
    }
    // The working directory that came along is not used.
    handlers.second_start(arguments);
    return 0;
}

}  // namespace

GtkApplication* new_single_instance_application(const char* application_id) {
    return gtk_application_new(application_id, G_APPLICATION_HANDLES_COMMAND_LINE);
}

void handle_command_lines(GtkApplication* application, CommandLineHandlers& handlers) {
    g_signal_connect(application, "command-line", G_CALLBACK(&on_command_line), &handlers);
}

bool is_single_instance(GtkApplication* application) {
    return g_application_get_dbus_connection(G_APPLICATION(application)) != nullptr;
}

}  // namespace kestrune::gtk
