#include "backends/gtk/external_drops.hpp"

namespace kestrune::gtk {

namespace {

GQuark own_drop_mark() {
    return g_quark_from_static_string("kestrune-own-drop");
}

enum class DragOrigin {
    other_program,  // or any other widget of this process: refused
    sample_drag,    // the native sample drag, started from the web view's toplevel window
    web_view,       // the engine's own drag of page content
};

DragOrigin origin_of(GtkWidget* web_view, GdkDragContext* context) {
    // GTK names the source widget only for a drag that started in this process.
    GtkWidget* source = gtk_drag_get_source_widget(context);
    if (source == web_view) {
        return DragOrigin::web_view;
    }
    if (source != nullptr && source == gtk_widget_get_toplevel(web_view)) {
        return DragOrigin::sample_drag;
    }
    return DragOrigin::other_program;
}

// Returning TRUE stops the emission, so the engine's own handlers never see the drag.
gboolean on_drag_motion(GtkWidget* web_view, GdkDragContext* context, gint, gint, guint time, gpointer) {
    switch (origin_of(web_view, context)) {
        case DragOrigin::web_view:
            return FALSE;
        case DragOrigin::sample_drag:
            gdk_drag_status(context, GDK_ACTION_COPY, time);
            return TRUE;
        case DragOrigin::other_program:
            gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
            return TRUE;
    }
    return FALSE;
}

gboolean on_drag_drop(GtkWidget* web_view, GdkDragContext* context, gint, gint, guint time, gpointer) {
    const DragOrigin origin = origin_of(web_view, context);
    if (origin == DragOrigin::web_view) {
        return FALSE;
    }
    // The sample is back where it came from: nothing to read, the drop itself is the answer. It is noted
    // before the drop is finished, so the drag source sees it when its drag ends.
    if (origin == DragOrigin::sample_drag) {
        g_object_set_qdata(G_OBJECT(gtk_widget_get_toplevel(web_view)), own_drop_mark(), GINT_TO_POINTER(1));
    }
    gtk_drag_finish(context, origin == DragOrigin::sample_drag, FALSE, time);
    return TRUE;
}

void on_drag_leave(GtkWidget* web_view, GdkDragContext* context, guint, gpointer) {
    if (origin_of(web_view, context) != DragOrigin::web_view) {
        g_signal_stop_emission_by_name(web_view, "drag-leave");
    }
}

void on_drag_data_received(GtkWidget* web_view, GdkDragContext* context, gint, gint, GtkSelectionData*, guint,
                           guint, gpointer) {
    if (origin_of(web_view, context) != DragOrigin::web_view) {
        g_signal_stop_emission_by_name(web_view, "drag-data-received");
    }
}

}  // namespace

bool take_own_drop(GtkWidget* toplevel) {
    return g_object_steal_qdata(G_OBJECT(toplevel), own_drop_mark()) != nullptr;
}

void refuse_external_drops(GtkWidget* web_view) {
    // Connected before WebKit's own class handlers run, so a drag handled here never reaches them.
    g_signal_connect(web_view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(web_view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
    g_signal_connect(web_view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
    g_signal_connect(web_view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
}

}  // namespace kestrune::gtk
