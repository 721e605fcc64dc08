/*
 * Shows the shell's folder dialog and turns its outcome into a picked path, a cancellation or a
 * not-local answer. pick_folder blocks in run_dialog until the dialog has closed, then hands the
 * result to the callback on the same thread. The choice is read by picked_in, and only after Show
 * has succeeded.
 */
#include "backends/win32/folder_picker.hpp"

#include <windows.h>

#include <shobjidl.h>

#include "backends/win32/com_ptr.hpp"
#include "backends/win32/framed_window.hpp"
#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {

namespace {

// Null, for a request without a parent or one whose frame is gone, makes the dialog open without
// an owner window.
HWND owner_of(const platform::FolderPickRequest& request) {
    MainFrame* frame = request.parent ? frame_of(*request.parent) : nullptr;
    return frame != nullptr ? frame->handle() : nullptr;
}

platform::FolderPickResult picked_in(IFileOpenDialog& dialog) {
    ComPtr<IShellItem> item;
    if (FAILED(dialog.GetResult(item.put()))) {
        return platform::FolderPickCancelled{};
    }
    // A place of the shell namespace without a file-system path (a library, a phone) has no folder to use.
    wchar_t* path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) {
        return platform::FolderNotLocal{};
    }
    // The path object copies the text, so the shell's buffer can be freed right after.
    platform::FolderPicked picked{std::filesystem::path(path)};
    CoTaskMemFree(path);
    return picked;
}

platform::FolderPickResult run_dialog(const platform::FolderPickRequest& request) {
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(dialog.put())))) {
        return platform::FolderPickCancelled{};
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // The flags are added to the dialog's own defaults, which would be lost if only these three
    // were set.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(wide_text(request.title).c_str());
    if (request.start_folder) {
        // A starting folder that does not exist is simply not used.
        ComPtr<IShellItem> start;
        if (SUCCEEDED(SHCreateItemFromParsingName(request.start_folder->c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(start.put())))) {
            dialog->SetFolder(start.get());
        }
    }
    // Cancelled by the user gives HRESULT_FROM_WIN32(ERROR_CANCELLED); any failure counts the same.
    if (FAILED(dialog->Show(owner_of(request)))) {
        return platform::FolderPickCancelled{};
    }
    return picked_in(*dialog.get());
}

}  // namespace

void Win32FolderPicker::pick_folder(platform::FolderPickRequest request,
                                    std::function<void(platform::FolderPickResult)> done) {
    platform::FolderPickResult result = run_dialog(request);
    // The dialog object is already released here, since run_dialog has returned.
    done(std::move(result));
}

}  // namespace kestrune::win32
