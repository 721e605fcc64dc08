#pragma once
// The system's folder picker: a GtkFileChooserNative choosing a folder, transient for the calling window.

#include <functional>
#include <map>

#include <gtk/gtk.h>

#include "platform/platform.hpp"

namespace kestrune::gtk {

class NativeFolderPicker final : public platform::FolderPicker {
  public:
    NativeFolderPicker() = default;
    ~NativeFolderPicker() override;
    NativeFolderPicker(const NativeFolderPicker&) = delete;
    NativeFolderPicker& operator=(const NativeFolderPicker&) = delete;

    // Main thread. Returns at once; `done` runs on the main thread when the user answers.
    void pick_folder(platform::FolderPickRequest request,
                     std::function<void(platform::FolderPickResult)> done) override;

    // Closes the pickers still open and answers each as if the user had dismissed it, so nobody waits for
    // them. Main thread, once the loop has ended.
    void cancel_open_pickers();

  private:
    static void on_response(GtkNativeDialog* dialog, gint response, gpointer self);

    std::map<GtkFileChooserNative*, std::function<void(platform::FolderPickResult)>> open_;
};

}  // namespace kestrune::gtk
