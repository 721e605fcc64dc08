/*
 * Keeps drags from other programs away from the web view by handling four GTK drag signals ahead
 * of the widget's class handlers. Each handler first asks whether the drag has a source widget in
 * this process; if so, it steps aside and WebKit handles the drag. Nothing is stored between
 * signals, so each one repeats the test.
 */
#include "platform/gtk/external_drops.hpp"

namespace kestrune::gtk {

namespace {

// GTK names the source widget only for a drag that started in this process.
bool from_another_program(GdkDragContext* context) {
    return gtk_drag_get_source_widget(context) == nullptr;
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!from_another_program(context)) {
        return FALSE;
    }
    // Action 0 tells the source that no drop is possible here; returning TRUE then ends the
    // emission before WebKit's class handler.
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!from_another_program(context)) {
        return FALSE;
    }
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
    if (from_another_program(context)) {
        // This signal has no return value to claim it with, so the emission is stopped by name.
        g_signal_stop_emission_by_name(widget, "drag-leave");
    }
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData*, guint,
                           guint, gpointer) {
    if (from_another_program(context)) {
        g_signal_stop_emission_by_name(widget, "drag-data-received");
    }
}

}  // namespace

void refuse_external_drops(GtkWidget* web_view) {
    // Connected before WebKit's own class handlers run, so a refused drag never reaches them.
    g_signal_connect(web_view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(web_view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
    g_signal_connect(web_view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
    g_signal_connect(web_view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
}

}  // namespace kestrune::gtk
