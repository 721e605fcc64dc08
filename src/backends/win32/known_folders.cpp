/*
 * Asks the shell for a user folder by its identifier and gives nullopt when the call fails or the
 * path is empty.
 */
#include "backends/win32/known_folders.hpp"

#include <windows.h>

#include <shlobj.h>

namespace kestrune::win32 {
namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR text = nullptr;
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &text)) && text != nullptr &&
        text[0] != L'\0') {
        folder = std::filesystem::path(text);
    }
    // The buffer must be freed whether or not the call succeeded; CoTaskMemFree ignores null.
    CoTaskMemFree(text);
    return folder;
}

}  // namespace

std::optional<std::filesystem::path> ShellKnownFolders::documents() const {
    return known_folder(FOLDERID_Documents);
}

std::optional<std::filesystem::path> ShellKnownFolders::roaming_app_data() const {
    return known_folder(FOLDERID_RoamingAppData);
}

}  // namespace kestrune::win32
