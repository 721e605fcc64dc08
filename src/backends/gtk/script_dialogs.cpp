#include "backends/gtk/script_dialogs.hpp"

namespace kestrune::gtk {

namespace {

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            break;
        default:
            // alert: nothing to answer; prompt: no text is set, so it answers null.
            break;
    }
    return TRUE;  // handled: WebKit shows no dialog
}

}  // namespace

void silence_script_dialogs(WebKitWebView* web_view) {
    g_signal_connect(web_view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace kestrune::gtk
