/*
 * Lets one process per application identifier run and passes later command lines to it, using
 * GtkApplication's registration and its "command-line" signal. claim() creates and registers the
 * application and decides the role: a remote process forwards its arguments and is finished, while
 * the other goes on to run(). There the signal is connected before the loop starts, and
 * on_command_line sorts each command line to the process's own start or to the later-start
 * handler.
 */
#include "backends/gtk/single_instance.hpp"

#include <iostream>

#include "backends/gtk/error_text.hpp"

namespace kestrune::gtk {

namespace {

constexpr std::string_view kNoSessionBus =
    "kestrune: no D-Bus session bus, so this start runs on its own instead of handing over to a running one";

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
    gint count = 0;
    // The array is a fresh copy that belongs to the caller, so it is freed once its strings are in
    // the vector.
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
    // Not remote means that the command line came from this very process; its handler's result
    // becomes the exit status.
    if (!g_application_command_line_get_is_remote(command_line)) {
        return handlers.own_start(arguments);
    }
    // The working directory that came along is not used.
    handlers.second_start(arguments);
    return 0;
}

}  // namespace

GtkApplication* new_single_instance_application(const char* application_id) {
    // With this flag, command lines arrive as a signal in the registered instance, including those
    // forwarded by later starts.
    return gtk_application_new(application_id, G_APPLICATION_HANDLES_COMMAND_LINE);
}

void handle_command_lines(GtkApplication* application, CommandLineHandlers& handlers) {
    g_signal_connect(application, "command-line", G_CALLBACK(&on_command_line), &handlers);
}

bool is_single_instance(GtkApplication* application) {
    // Only meaningful once the application is registered; before that the connection is null.
    return g_application_get_dbus_connection(G_APPLICATION(application)) != nullptr;
}

GtkSingleInstance::GtkSingleInstance(std::string application_id, std::string product_name, int argc,
                                     char** argv)
    : application_id_(std::move(application_id)),
      product_name_(std::move(product_name)),
      argc_(argc),
      argv_(argv) {}

std::expected<platform::InstanceClaim, std::string> GtkSingleInstance::claim() {
    // Checked first because GApplication accepts only valid identifiers, and this way the caller
    // gets an error text.
    if (!g_application_id_is_valid(application_id_.c_str())) {
        return std::unexpected("invalid application identifier " + application_id_);
    }
    application_ =
        GObjectPtr<GtkApplication>::adopt(new_single_instance_application(application_id_.c_str()));
    g_set_application_name(product_name_.c_str());
    GError* error = nullptr;
    // Registration settles whether another process holds the identifier, so it has to precede the
    // is_remote question.
    if (!g_application_register(G_APPLICATION(application_.get()), nullptr, &error)) {
        return std::unexpected(take_error_text(error, "the application could not register"));
    }
    if (g_application_get_is_remote(G_APPLICATION(application_.get()))) {
        // Hands the command line and working directory over and ends with the status the instance answers.
        return platform::HandedOver{g_application_run(G_APPLICATION(application_.get()), argc_, argv_)};
    }
    if (!is_single_instance(application_.get())) {
        std::cerr << kNoSessionBus << '\n';
    }
    return platform::BecameInstance{};
}

void GtkSingleInstance::on_later_start(
    std::function<void(const std::vector<std::string>& arguments)> handler) {
    // Read at the time a later start arrives, so a handler set after claim() still takes effect.
    later_start_ = std::move(handler);
}

int GtkSingleInstance::run(std::function<bool()> own_start) {
    // The signal handler holds only a pointer to this local, which stays alive because
    // g_application_run returns after the loop has ended. For the same reason `own_start` can be
    // captured by reference. Its true becomes status 0, its false status 1.
    CommandLineHandlers handlers{
        // This process's own start: before the loop runs and before any window exists.
        .own_start = [&own_start](const std::vector<std::string>&) { return own_start() ? 0 : 1; },
        .second_start =
            [this](const std::vector<std::string>& arguments) {
                // Without a handler the arguments are dropped, and the later start still ends with
                // 0.
                if (later_start_) {
                    later_start_(arguments);
                }
            },
    };
    handle_command_lines(application_.get(), handlers);
    return g_application_run(G_APPLICATION(application_.get()), argc_, argv_);
}

}  // namespace kestrune::gtk
