/*
 * Builds a GTK window around a WebKit web view and ties both to the shell's list of windows. The
 * page's rules and handlers are attached to the view first, then the window is listed and its
 * signals connected, and only then does the first load start, so no page runs without them. Each
 * signal handler owns a small heap record that shares ownership of the WebWindow. GLib deletes the
 * record together with the handler, and the WebWindow itself holds plain widget pointers, so no
 * ownership cycle arises.
 */
#include "backends/gtk/window_builder.hpp"

#include <string>

#include "backends/gtk/bridge_script.hpp"
#include "backends/gtk/browser_inputs.hpp"
#include "backends/gtk/context_menu.hpp"
#include "backends/gtk/external_drops.hpp"
#include "backends/gtk/navigation_hook.hpp"
#include "backends/gtk/page_recovery.hpp"
#include "backends/gtk/page_requests.hpp"
#include "backends/gtk/script_dialogs.hpp"
#include "backends/gtk/web_view_settings.hpp"
#include "backends/gtk/window_icon.hpp"

namespace kestrune::gtk {

namespace {

// Takes the window out of the shell when its widgets go.
struct Listing {
    // Not owned: the shell must still exist when the window's "destroy" signal runs.
    GtkShell* shell;
    std::shared_ptr<WebWindow> window;
};

// The widget pointers are cleared before the shell lets go, so code still holding the window finds
// nullptr instead of a dead widget. The record's own reference keeps the window alive through both
// calls.
void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* listing = static_cast<Listing*>(data);
    listing->window->forget_widgets();
    listing->shell->remove_window(listing->window.get());
}

void free_listing(gpointer data, GClosure*) {
    delete static_cast<Listing*>(data);
}

// A window's web view and what is told when it commits a new document.
struct Committing {
    std::shared_ptr<WebWindow> window;
    // May be empty, so it is tested before each call.
    std::function<void(const platform::Window&)> new_document;
};

// The page check needs the address each main-frame load committed with, and the calls of the document
// before end with it; WebKit reports only main-frame loads through this signal.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) {
        auto* committing = static_cast<Committing*>(data);
        // Noted first, so that the callback already sees the new document number and committed
        // address.
        committing->window->note_committed_load();
        if (committing->new_document) {
            committing->new_document(*committing->window);
        }
    }
}

void free_committing(gpointer data, GClosure*) {
    delete static_cast<Committing*>(data);
}

// The context and content manager can only be given at construction, hence g_object_new. The
// bridge script is added beforehand and so is present for the first document. The result carries a
// floating reference, which the container takes over.
GtkWidget* new_web_view(WebKitWebContext* context) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    add_bridge_script(content);
    GtkWidget* web_view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    // The view holds its own reference to the manager; this drops the creator's.
    g_object_unref(content);
    return web_view;
}

}  // namespace

GtkWindowBuilder::GtkWindowBuilder(GtkApplication* application, GtkShell& shell, WebKitWebContext* context,
                                   std::string local_content_scheme, platform::Log& log,
                                   std::function<void(const platform::Window&)> new_document,
                                   bool developer_tools)
    : application_(application),
      shell_(shell),
      context_(context),
      local_content_scheme_(std::move(local_content_scheme)),
      log_(log),
      developer_tools_(developer_tools),
      new_document_(std::move(new_document)) {}

std::expected<void, std::string> GtkWindowBuilder::build_window(
    const platform::WindowDescription& description, platform::NavigationRule navigation_rule) {
    // Checked before any widget exists, so a refused label leaves nothing to clean up.
    if (shell_.find_window(description.label)) {
        return std::unexpected("A window labelled " + description.label + " already exists");
    }
    GtkWidget* window = gtk_application_window_new(application_);
    gtk_window_set_title(GTK_WINDOW(window), description.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), description.inner_size.width,
                                description.inner_size.height);
    // Only the minimum fields count, because GDK_HINT_MIN_SIZE is the only flag passed.
    GdkGeometry minimum{};
    minimum.min_width = description.minimum_size.width;
    minimum.min_height = description.minimum_size.height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    // The icon is built in; a window without it still works.
    (void)set_window_icon(GTK_WINDOW(window));

    GtkWidget* web_view = new_web_view(context_);
    attach_navigation_rule(WEBKIT_WEB_VIEW(web_view), std::move(navigation_rule));
    watch_page(WEBKIT_WEB_VIEW(web_view), PageRecoverySettings{
                                              .start_page = description.start_page.href(),
                                              .local_content_scheme = local_content_scheme_,
                                              .log = &log_,
                                          });
    silence_script_dialogs(WEBKIT_WEB_VIEW(web_view));
    refuse_external_drops(web_view);
    // An application's window, not a browser's: no browser menu entries, history buttons, prompts for
    // permissions or credentials.
    apply_application_settings(WEBKIT_WEB_VIEW(web_view), developer_tools_);
    keep_application_context_menu(WEBKIT_WEB_VIEW(web_view), developer_tools_, log_);
    refuse_history_buttons(web_view);
    refuse_page_requests(WEBKIT_WEB_VIEW(web_view), log_);
    gtk_container_add(GTK_CONTAINER(window), web_view);

    auto listed =
        std::make_shared<WebWindow>(description.label, GTK_WINDOW(window), WEBKIT_WEB_VIEW(web_view));
    shell_.add_window(listed);
    // The callback is copied, not moved, because the builder may build further windows.
    g_signal_connect_data(web_view, "load-changed", G_CALLBACK(&on_load_changed),
                          new Committing{listed, new_document_}, &free_committing,
                          static_cast<GConnectFlags>(0));
    g_signal_connect_data(window, "destroy", G_CALLBACK(&on_window_destroyed), new Listing{&shell_, listed},
                          &free_listing, static_cast<GConnectFlags>(0));

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(web_view);
    // Loaded from the network; the navigation rule sees this first load too.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), description.start_page.href().c_str());
    // Success means the load was started; a page that fails to load is not reported here.
    return {};
}

}  // namespace kestrune::gtk
