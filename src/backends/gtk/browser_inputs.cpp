#include "backends/gtk/browser_inputs.hpp"

namespace kestrune::gtk {

namespace {

constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer) {
    return event->button == kBackButton || event->button == kForwardButton ? TRUE : FALSE;
}

}  // namespace

void refuse_history_buttons(GtkWidget* web_view) {
    // Connected before the web view's own handlers run (the signals run the class handler last).
    g_signal_connect(web_view, "button-press-event", G_CALLBACK(on_button), nullptr);
    g_signal_connect(web_view, "button-release-event", G_CALLBACK(on_button), nullptr);
}

}  // namespace kestrune::gtk
