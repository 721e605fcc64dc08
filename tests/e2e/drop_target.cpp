// A window that takes file drops the way a music program or a file manager does (text/uri-list, copy only)
// and prints every dropped URI on its own line. The end-to-end checks drag a sample onto it.
//
//   kestrune_e2e_drop_target X Y     (the window's position on the screen)

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace {

void on_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                      gpointer) {
    gchar** uris = gtk_selection_data_get_uris(data);
    if (uris == nullptr) {
        return;
    }
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
        std::printf("%s\n", *uri);
    }
    std::fflush(stdout);
    g_strfreev(uris);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "KESTRUNE drop target");
    gtk_window_set_default_size(GTK_WINDOW(window), 260, 240);
    if (argc == 3) {
        gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    }
    gtk_container_add(GTK_CONTAINER(window), gtk_label_new("Drop a sample here"));

    GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
    // GTK asks for the data on a drop and finishes the drop itself, successful when the data arrived.
    gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, &uri_list, 1, GDK_ACTION_COPY);
    g_signal_connect(window, "drag-data-received", G_CALLBACK(&on_data_received), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
