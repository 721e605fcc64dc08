#include "platform/gtk/desktop_app.hpp"

#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/identity.hpp"
#include "app/permissions.hpp"
#include "app/startup.hpp"
#include "platform/gtk/command_transport.hpp"
#include "platform/gtk/gio_opener.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/local_content.hpp"
#include "platform/gtk/native_folder_picker.hpp"
#include "platform/gtk/unavailable_drag_source.hpp"
#include "platform/gtk/web_context.hpp"
#include "platform/gtk/window_builder.hpp"
#include "platform/gtk/xdg_known_folders.hpp"

namespace kestrune::gtk {

namespace {

// What the "activate" handler needs: the setup step runs on the first activation only.
struct Activation {
    app::Application& application;
    app::WindowBuilder& windows;
    bool set_up = false;
    std::optional<std::string> failure;
};

void on_activate(GApplication* gtk_application, gpointer data) {
    auto& activation = *static_cast<Activation*>(data);
    if (activation.set_up) {
        activation.application.bring_main_window_forward();
        return;
    }
    activation.set_up = true;
    // No deep-link facility in this backend yet: the setup step goes straight to the main window.
    if (auto setup = activation.application.setup(activation.windows, nullptr); !setup) {
        activation.failure = setup.error();
        g_application_quit(gtk_application);
    }
}

}  // namespace

std::expected<int, std::string> run_desktop_app(int argc, char** argv) {
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected(std::string("cannot open the display"));
    }
    const app::Identity& identity = app::identity();
    const std::string application_id(identity.application_id);
    if (!g_application_id_is_valid(application_id.c_str())) {
        return std::unexpected("invalid application identifier " + application_id);
    }

    // The shell's application; each start runs on its own until the single-instance facility comes.
    auto gtk_application = GObjectPtr<GtkApplication>::adopt(
        gtk_application_new(application_id.c_str(), G_APPLICATION_NON_UNIQUE));
    g_set_application_name(std::string(identity.product_name).c_str());

    GtkShell shell;
    GioOpener opener;
    NativeFolderPicker folder_picker;
    UnavailableDragSource drag_source;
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
    CommandTransport transport(shell, app::main_capability(identity),
                               [&application](bridge::Call& call) { return application.dispatch(call); });
    transport.install(context);
    install_local_content(context, identity.local_content_scheme);

    GtkWindowBuilder windows(gtk_application.get(), shell, context);
    Activation activation{.application = application, .windows = windows, .set_up = false, .failure = {}};
    g_signal_connect(gtk_application.get(), "activate", G_CALLBACK(&on_activate), &activation);

    // The program takes no options: GTK and GIO are given the program name only.
    char* program_only[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    const int status =
        g_application_run(G_APPLICATION(gtk_application.get()), argc > 0 ? 1 : 0, program_only);

    // The loop has ended. Main-thread work still queued is dropped, pickers still open are closed, and then
    // the runtime's tasks (which may have been waiting for either) are waited for.
    shell.close_main_queue();
    folder_picker.drop_open_pickers();
    shell.stop_runtime();

    if (activation.failure) {
        return std::unexpected(*activation.failure);
    }
    return status;
}

}  // namespace kestrune::gtk
