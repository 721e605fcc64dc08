/*
 * Shows a modal folder dialog for each request and keeps its callback in open_ until there is an
 * answer. Either the dialog's response or cancel_open_pickers takes the entry out of the map
 * before calling it, so no callback is answered twice. Each key also stands for the reference held
 * on that dialog, dropped by whichever of the two removes the entry.
 */
#include "backends/gtk/folder_picker.hpp"

#include "backends/gtk/window.hpp"

namespace kestrune::gtk {

namespace {

// A null parent, or one that is not a WebWindow, gives null, and the dialog then opens without a
// parent.
GtkWindow* parent_of(const platform::FolderPickRequest& request) {
    const auto* window = dynamic_cast<const WebWindow*>(request.parent.get());
    return window != nullptr ? window->gtk_window() : nullptr;
}

platform::FolderPickResult picked_in(GtkFileChooser* chooser) {
    GFile* file = gtk_file_chooser_get_file(chooser);
    if (file == nullptr) {
        return platform::FolderPickCancelled{};
    }
    char* path = g_file_get_path(file);  // NULL for a location without a local path
    g_object_unref(file);
    if (path == nullptr) {
        return platform::FolderNotLocal{};
    }
    platform::FolderPicked picked{std::filesystem::path(path)};
    g_free(path);
    return picked;
}

}  // namespace

NativeFolderPicker::~NativeFolderPicker() {
    cancel_open_pickers();
}

void NativeFolderPicker::pick_folder(platform::FolderPickRequest request,
                                     std::function<void(platform::FolderPickResult)> done) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(request.title.c_str(), parent_of(request),
                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (request.start_folder) {
        // A start folder that does not exist is simply not used.
        (void)gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), request.start_folder->c_str());
    }
    open_.emplace(chooser, std::move(done));
    g_signal_connect(chooser, "response", G_CALLBACK(&NativeFolderPicker::on_response), this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void NativeFolderPicker::on_response(GtkNativeDialog* dialog, gint response, gpointer self) {
    auto* picker = static_cast<NativeFolderPicker*>(self);
    auto* chooser = GTK_FILE_CHOOSER_NATIVE(dialog);
    auto entry = picker->open_.extract(chooser);
    if (entry.empty()) {
        return;
    }
    // Read before the unref below, since the folder comes from the dialog itself. Any response but
    // accept counts as cancelled.
    const platform::FolderPickResult result = response == GTK_RESPONSE_ACCEPT
                                                  ? picked_in(GTK_FILE_CHOOSER(chooser))
                                                  : platform::FolderPickCancelled{};
    g_signal_handlers_disconnect_by_data(chooser, picker);
    g_object_unref(chooser);
    // Last, so that the callback finds the picker already tidied up.
    entry.mapped()(result);
}

void NativeFolderPicker::cancel_open_pickers() {
    // Moved out first, so a callback that calls pick_folder adds to the emptied member and not to
    // the map being walked.
    auto open = std::move(open_);
    open_.clear();
    for (auto& [chooser, done] : open) {
        g_signal_handlers_disconnect_by_data(chooser, this);
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
        g_object_unref(chooser);
    }
    // A second pass, so that all the dialogs are closed before the first callback runs. The
    // chooser keys may dangle by now and must not be used.
    for (auto& [chooser, done] : open) {
        done(platform::FolderPickCancelled{});
    }
}

}  // namespace kestrune::gtk
