#include "backends/gtk/desktop_app.hpp"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/deep_links.hpp"
#include "app/identity.hpp"
#include "app/permissions.hpp"
#include "app/second_instance.hpp"
#include "app/startup.hpp"
#include "backends/gtk/command_transport.hpp"
#include "backends/gtk/gio_opener.hpp"
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/gtk_drag_source.hpp"
#include "backends/gtk/gtk_shell.hpp"
#include "backends/gtk/local_content.hpp"
#include "backends/gtk/native_folder_picker.hpp"
#include "backends/gtk/scheme_registration.hpp"
#include "backends/gtk/single_instance.hpp"
#include "backends/gtk/web_context.hpp"
#include "backends/gtk/window_builder.hpp"
#include "backends/gtk/xdg_known_folders.hpp"

namespace kestrune::gtk {

namespace {

constexpr std::string_view kNoSessionBus =
    "kestrune: no D-Bus session bus, so this start runs on its own instead of handing over to a running one";

// The running executable, which links of the application's scheme are to start.
std::filesystem::path running_program() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program;
}

}  // namespace

std::expected<int, std::string> run_desktop_app(int argc, char** argv) {
    const app::Identity& identity = app::identity();
    const std::string application_id(identity.application_id);
    if (!g_application_id_is_valid(application_id.c_str())) {
        return std::unexpected("invalid application identifier " + application_id);
    }
    // Desktops match windows to the installed entry, "<application id>.desktop", by the Wayland app id
    // (the program name) and the X11 WM_CLASS (the program name and class).
    g_set_prgname(application_id.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected(std::string("cannot open the display"));
    }
    gdk_set_program_class(application_id.c_str());

    // The single-instance facility comes first: a second start hands its command line and working directory
    // to the running instance and ends here, with the status that instance answers, before anything else is
    // built.
    auto gtk_application =
        GObjectPtr<GtkApplication>::adopt(new_single_instance_application(application_id.c_str()));
    g_set_application_name(std::string(identity.product_name).c_str());
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(gtk_application.get()), nullptr, &error)) {
        std::string message = error != nullptr ? error->message : "the application could not register";
        g_clear_error(&error);
        return std::unexpected(std::move(message));
    }
    if (g_application_get_is_remote(G_APPLICATION(gtk_application.get()))) {
        return g_application_run(G_APPLICATION(gtk_application.get()), argc, argv);
    }
    if (!is_single_instance(gtk_application.get())) {
        std::cerr << kNoSessionBus << '\n';
    }

    GtkShell shell;
    GioOpener opener;
    NativeFolderPicker folder_picker;
    GtkDragSource drag_source;
    XdgKnownFolders known_folders;
    // The shared state and the command table.
    app::Application application(identity, app::PlatformServices{
                                               .shell = shell,
                                               .opener = opener,
                                               .folder_picker = folder_picker,
                                               .drag_source = drag_source,
                                               .known_folders = known_folders,
                                           });

    WebKitWebContext* context = webkit_web_context_get_default();
    if (auto configured = configure_web_context(context, identity); !configured) {
        return std::unexpected(configured.error());
    }
    CommandTransport transport(
        shell, app::main_capability(identity),
        [&application](bridge::Call& call) { return application.dispatch(call); },
        [&application](std::string_view command, const platform::Window* window) {
            return application.check_page_of(command, window);
        });
    transport.install(context);
    install_local_content(context, identity.local_content_scheme);

    GtkWindowBuilder windows(gtk_application.get(), shell, context);
    SchemeRegistrar registrar(application_id, std::string(identity.product_name), running_program());
    app::DeepLinkFacility deep_links(
        {std::string(identity.deep_link_scheme)}, std::vector<std::string>(argv, argv + argc),
        [&registrar](std::string_view scheme) { return registrar.register_scheme(scheme); });

    std::optional<std::string> failure;
    CommandLineHandlers command_lines{
        // This process's own start: the setup step, before the loop runs and before any window exists.
        .own_start =
            [&](const std::vector<std::string>&) {
                if (auto setup = application.setup(windows, &deep_links); !setup) {
                    failure = setup.error();
                    return 1;
                }
                return 0;
            },
        .second_start =
            [&](const std::vector<std::string>& arguments) {
                app::handle_second_instance(arguments, deep_links, shell);
            },
    };
    handle_command_lines(gtk_application.get(), command_lines);
    const int status = g_application_run(G_APPLICATION(gtk_application.get()), argc, argv);

    // The loop has ended. Main-thread work still queued is dropped, pickers still open are closed, and then
    // the runtime's tasks (which may have been waiting for either) are waited for.
    shell.close_main_queue();
    folder_picker.drop_open_pickers();
    shell.stop_runtime();

    if (failure) {
        return std::unexpected(*failure);
    }
    return status;
}

}  // namespace kestrune::gtk
