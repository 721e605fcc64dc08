/*
 * Reads the App User Model ID of a shell link file and, where needed, replaces it. Both paths load
 * the file into a COM shell link object and read the ID through that object's property store. The
 * writing path first checks that the link starts the given program and that the ID differs, then
 * sets the property, commits it and saves the object back to the same file. Each step that fails
 * ends the work with a text naming that step.
 */
#include "backends/win32/shortcut_identity.hpp"

#include <windows.h>

#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <system_error>

#include "backends/win32/com_ptr.hpp"
#include "backends/win32/system_error_text.hpp"
#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {
namespace {

// System.AppUserModel.ID, {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3} 5, written out so that no property-key
// library is needed.
constexpr PROPERTYKEY kAppUserModelId = {
    {0x9f4c2855, 0x9f79, 0x4b39, {0xa8, 0xd0, 0xe1, 0xd4, 0x2d, 0xe1, 0xd5, 0xf3}}, 5};

std::string failure(std::string_view what, HRESULT result) {
    return std::string(what) + ": " + system_error_text(static_cast<std::uint32_t>(result));
}

// Two interfaces of one shell link object: what is set through the properties is what saving the
// link writes out.
struct LoadedShortcut {
    ComPtr<IShellLinkW> link;
    ComPtr<IPropertyStore> properties;
};

// The mode must suit what follows: STGM_READ for a look at the ID, STGM_READWRITE when the file is
// to be saved again.
std::expected<LoadedShortcut, std::string> load(const std::filesystem::path& shortcut, DWORD mode) {
    LoadedShortcut loaded;
    if (const HRESULT made = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                              reinterpret_cast<void**>(loaded.link.put()));
        FAILED(made)) {
        return std::unexpected(failure("no shell link object", made));
    }
    auto file = loaded.link.query<IPersistFile>();
    if (!file) {
        return std::unexpected(std::string("the shell link object cannot read files"));
    }
    if (const HRESULT read = file->Load(shortcut.c_str(), mode); FAILED(read)) {
        return std::unexpected(failure("the shortcut cannot be read", read));
    }
    loaded.properties = loaded.link.query<IPropertyStore>();
    if (!loaded.properties) {
        return std::unexpected(std::string("the shortcut has no properties"));
    }
    return loaded;
}

std::expected<std::optional<std::string>, std::string> carried_identity(IPropertyStore& properties) {
    PROPVARIANT value;
    PropVariantInit(&value);
    if (const HRESULT read = properties.GetValue(kAppUserModelId, &value); FAILED(read)) {
        return std::unexpected(failure("the shortcut's App User Model ID cannot be read", read));
    }
    std::optional<std::string> identity;
    // A shortcut without the ID still reads successfully, but with an empty variant. That gives
    // nullopt, not a failure, as does a value of another type.
    if (value.vt == VT_LPWSTR && value.pwszVal != nullptr) {
        identity = utf8_text(value.pwszVal);
    }
    // Frees the string GetValue allocated; the identity already holds its own UTF-8 copy.
    PropVariantClear(&value);
    return identity;
}

bool starts(IShellLinkW& link, const std::filesystem::path& program) {
    // Room for the longest path Windows handles, 32767 characters, and its terminator.
    std::wstring target(32768, L'\0');
    if (FAILED(link.GetPath(target.data(), static_cast<int>(target.size()), nullptr, 0))) {
        return false;
    }
    // Cuts the buffer at the terminator, or the padding would count as part of the path.
    target.resize(wcslen(target.c_str()));
    std::error_code error;
    // Compares the files themselves, not their spelling, so a short name or other letter case
    // still matches. A link without a path, or a target that no longer exists, counts as another
    // program.
    return !target.empty() && std::filesystem::equivalent(target, program, error) && !error;
}

}  // namespace

std::optional<std::filesystem::path> start_menu_shortcut(std::string_view product_name) {
    PWSTR folder = nullptr;
    std::optional<std::filesystem::path> shortcut;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Programs, KF_FLAG_DEFAULT, nullptr, &folder)) &&
        folder != nullptr && folder[0] != L'\0') {
        shortcut = std::filesystem::path(folder) / (wide_text(product_name) + L".lnk");
    }
    // Must run whether or not the folder was found; freeing a null pointer does nothing.
    CoTaskMemFree(folder);
    return shortcut;
}

std::expected<std::optional<std::string>, std::string> shortcut_identity(
    const std::filesystem::path& shortcut) {
    auto loaded = load(shortcut, STGM_READ);
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    return carried_identity(*loaded->properties.get());
}

std::expected<ShortcutIdentity, std::string> give_shortcut_identity(const std::filesystem::path& shortcut,
                                                                    const std::filesystem::path& program,
                                                                    std::string_view application_id) {
    std::error_code error;
    // A path that cannot be queried gives false here as well, and so counts as no shortcut.
    if (!std::filesystem::is_regular_file(shortcut, error)) {
        return ShortcutIdentity::no_shortcut;
    }
    auto loaded = load(shortcut, STGM_READWRITE);
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    if (!starts(*loaded->link.get(), program)) {
        return ShortcutIdentity::not_ours;
    }
    auto carried = carried_identity(*loaded->properties.get());
    if (!carried) {
        return std::unexpected(carried.error());
    }
    // A shortcut without an ID holds nullopt, which equals no text, so it goes on to be written.
    if (*carried == application_id) {
        return ShortcutIdentity::already_set;
    }

    // Must outlive the SetValue call, since the variant below only points into this string.
    // PropVariantClear must not be called on that variant: it would free memory the string owns.
    const std::wstring wanted = wide_text(application_id);
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_LPWSTR;
    value.pwszVal = const_cast<LPWSTR>(wanted.c_str());  // only read by SetValue, never freed here
    if (const HRESULT set = loaded->properties->SetValue(kAppUserModelId, value); FAILED(set)) {
        return std::unexpected(failure("the shortcut's App User Model ID cannot be set", set));
    }
    // Committing settles the change in the loaded object; the Save below is what writes the
    // shortcut file.
    if (const HRESULT committed = loaded->properties->Commit(); FAILED(committed)) {
        return std::unexpected(failure("the shortcut's App User Model ID cannot be kept", committed));
    }
    // The loading step already got this interface from the same object, so the query succeeds
    // again.
    auto file = loaded->link.query<IPersistFile>();
    if (const HRESULT saved = file->Save(shortcut.c_str(), TRUE); FAILED(saved)) {
        return std::unexpected(failure("the shortcut cannot be written", saved));
    }
    return ShortcutIdentity::written;
}

}  // namespace kestrune::win32
