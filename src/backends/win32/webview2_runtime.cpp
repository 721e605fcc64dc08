/*
 * Loads the WebView2 loader library from the executable's folder, looks up the two functions the
 * backend calls, and judges the runtime they find. The steps go in order: load() yields a
 * WebView2Loader, its runtime_version() yields the version text, and runtime_too_old() turns that
 * text into an error or nullopt.
 */
#include "backends/win32/webview2_runtime.hpp"

#include <windows.h>

#include <charconv>
#include <filesystem>
#include <vector>

#include "backends/win32/system_error_text.hpp"
#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {
namespace {

// A truncated path fills the buffer, so a length equal to its size means another try with double
// the room: 260 characters, then 520, and so on.
std::filesystem::path executable_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

template <typename Function>
Function find_function(HMODULE library, const char* name) {
    // A name the library lacks stays nullptr through the casts, and load() checks for that.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// The dotted numbers a version text begins with ("120.0.2210.91 beta" gives 120, 0, 2210, 91).
std::vector<unsigned long> version_numbers(std::string_view version) {
    std::vector<unsigned long> numbers;
    while (!version.empty() && version.front() >= '0' && version.front() <= '9') {
        unsigned long number = 0;
        const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), number);
        if (error != std::errc()) {
            // A number too large for unsigned long makes the whole text impossible to judge, like
            // one without leading digits; runtime_too_old() answers nullopt for both.
            return {};
        }
        numbers.push_back(number);
        version.remove_prefix(static_cast<std::size_t>(end - version.data()));
        if (!version.starts_with('.')) {
            break;
        }
        version.remove_prefix(1);
    }
    return numbers;
}

}  // namespace

std::optional<std::string> runtime_too_old(std::string_view version) {
    const auto installed = version_numbers(version);
    // The parts are compared as numbers from the left, so 99.0 is older than 110.0 although it
    // sorts after it as text.
    if (installed.empty() || installed >= version_numbers(kOldestUsableRuntime)) {
        return std::nullopt;
    }
    return "the WebView2 runtime " + std::string(version) + " is too old: KESTRUNE needs version " +
           std::string(kOldestUsableRuntime) + " or later; update it and start KESTRUNE again";
}

std::expected<WebView2Loader, std::string> WebView2Loader::load() {
    const auto path = executable_folder() / L"WebView2Loader.dll";
    const HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) {
        return std::unexpected("the WebView2 loader could not be loaded from " + utf8_text(path.native()) +
                               ": " + system_error_text(GetLastError()));
    }
    // The library is not freed, so the function pointers stay valid in copies of the loader.
    WebView2Loader loader;
    loader.create_environment =
        find_function<decltype(create_environment)>(library, "CreateCoreWebView2EnvironmentWithOptions");
    loader.available_version_ =
        find_function<decltype(available_version_)>(library, "GetAvailableCoreWebView2BrowserVersionString");
    if (loader.create_environment == nullptr || loader.available_version_ == nullptr) {
        return std::unexpected(std::string("the WebView2 loader beside the executable is not a usable one"));
    }
    return loader;
}

std::expected<std::string, std::string> WebView2Loader::runtime_version() const {
    LPWSTR version = nullptr;
    const HRESULT result = available_version_(nullptr, &version);
    // The failure text stands unless the call succeeds with a non-empty version; the buffer is
    // freed either way.
    std::expected<std::string, std::string> answer =
        std::unexpected(std::string("the WebView2 runtime is not installed"));
    if (SUCCEEDED(result) && version != nullptr && version[0] != L'\0') {
        answer = utf8_text(version);
    }
    CoTaskMemFree(version);
    return answer;
}

}  // namespace kestrune::win32
