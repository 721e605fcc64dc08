// The floor of the drag start: a bare GTK window that starts a file drag (one file as text/uri-list, copy
// only) from its own handler of the left button's press, as directly as GTK allows. For each drag it prints
// one line to standard output with the system's real-time clock, in seconds to the microsecond:
//
//     press <when the press reached the handler> begin <when drag-begin was emitted>
//
// The driver presses the button, reads the line, and releases the button again; the drop on the window
// itself is refused, so the drag ends as a failed one (without GTK's slide-back animation).
//
//     drag_floor <file to offer>

#include <gtk/gtk.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

constexpr guint kLeftButton = 1;

struct Floor {
    std::string uri;
    gint64 pressed = 0;
};

gint64 now() {
    return g_get_real_time();
}

void print_time(const char* label, gint64 when) {
    std::printf("%s %lld.%06lld", label, static_cast<long long>(when / G_USEC_PER_SEC),
                static_cast<long long>(when % G_USEC_PER_SEC));
}

gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* floor = static_cast<Floor*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != kLeftButton) {
        return FALSE;
    }
    floor->pressed = now();
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, 0);
    gtk_drag_begin_with_coordinates(widget, targets, GDK_ACTION_COPY, kLeftButton,
                                    reinterpret_cast<GdkEvent*>(event), static_cast<gint>(event->x),
                                    static_cast<gint>(event->y));
    gtk_target_list_unref(targets);
    return TRUE;
}

void on_drag_begin(GtkWidget*, GdkDragContext*, gpointer data) {
    const gint64 begun = now();
    const auto* floor = static_cast<const Floor*>(data);
    print_time("press", floor->pressed);
    print_time(" begin", begun);
    std::printf("\n");
    std::fflush(stdout);
}

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer data) {
    auto* floor = static_cast<Floor*>(data);
    std::array<gchar*, 2> uris{floor->uri.data(), nullptr};
    gtk_selection_data_set_uris(selection, uris.data());
}

gboolean on_drag_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
    return TRUE;  // no slide-back animation: the next press starts the next drag at once
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drag_floor <file to offer>\n");
        return 2;
    }
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(argv[1], nullptr, &error);
    if (uri == nullptr) {
        std::fprintf(stderr, "drag_floor: %s\n", error->message);
        g_error_free(error);
        return 2;
    }
    Floor floor{uri};
    g_free(uri);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect(area, "button-press-event", G_CALLBACK(on_press), &floor);
    g_signal_connect(area, "drag-begin", G_CALLBACK(on_drag_begin), &floor);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), &floor);
    g_signal_connect(area, "drag-failed", G_CALLBACK(on_drag_failed), &floor);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
