#pragma once
// The system's folder picker: the common file dialog choosing a file-system folder, modal over the
// calling window, opened at the starting folder.

#include "platform/folder_picker.hpp"

namespace kestrune::win32 {

class Win32FolderPicker final : public platform::FolderPicker {
  public:
    // Main thread, with COM initialised as a single-threaded apartment. The dialog runs its own modal loop;
    // `done` is called once, before this returns. A dialog the system cannot show counts as cancelled.
    void pick_folder(platform::FolderPickRequest request,
                     std::function<void(platform::FolderPickResult)> done) override;
};

}  // namespace kestrune::win32
