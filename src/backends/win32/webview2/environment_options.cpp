/*
 * Implements in the application itself the COM options object that WebView2 reads while it creates
 * its environment. make_environment_options wraps each CustomScheme in a registration object and
 * keeps these in the options object, which hands them out on request. Strings and arrays leave
 * through task-allocator memory that the caller frees, while registrations leave as counted
 * references. The setters store copies or references of their own, so nothing here depends on the
 * caller's memory after a call returns.
 */
#include "backends/win32/webview2/environment_options.hpp"

#include <utility>

#include "backends/win32/com_object.hpp"
#include "backends/win32/webview2/co_text.hpp"

namespace kestrune::win32 {

namespace {

// Gives the caller its own copy of a stored text, to be freed with CoTaskMemFree. An empty text is
// still a valid one-character allocation, so a null result means only that memory ran out.
HRESULT hand_out(const std::wstring& text, LPWSTR* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = co_text_copy(text);
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

// One custom scheme in the form the engine reads it. It owns its CustomScheme, so a put call
// changes this registration alone.
class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
  public:
    explicit SchemeRegistration(CustomScheme scheme) : scheme_(std::move(scheme)) {}

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return hand_out(scheme_.name, name); }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
        // The comma expression stores the flag first and then yields S_OK; a null pointer is
        // refused before anything is written.
        return value != nullptr ? (*value = scheme_.treat_as_secure, S_OK) : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
        scheme_.treat_as_secure = value != FALSE;
        return S_OK;
    }
    // The caller receives an array and separately allocated strings, and frees each string as well
    // as the array. The outputs are cleared first, so a failure or an empty list leaves a count of
    // 0 and a null array.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (count == nullptr || origins == nullptr) {
            return E_POINTER;
        }
        *count = 0;
        *origins = nullptr;
        if (scheme_.allowed_origins.empty()) {
            return S_OK;
        }
        auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(scheme_.allowed_origins.size() * sizeof(LPWSTR)));
        if (list == nullptr) {
            return E_OUTOFMEMORY;
        }
        for (std::size_t i = 0; i < scheme_.allowed_origins.size(); ++i) {
            list[i] = co_text_copy(scheme_.allowed_origins[i]);
            if (list[i] == nullptr) {
                // Undoes the partial work: if the third of three copies fails, i is 2, so list[0]
                // and list[1] are freed, then the array. The outputs still hold 0 and null.
                for (std::size_t made = 0; made < i; ++made) {
                    CoTaskMemFree(list[made]);
                }
                CoTaskMemFree(list);
                return E_OUTOFMEMORY;
            }
        }
        *count = static_cast<UINT32>(scheme_.allowed_origins.size());
        *origins = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
        if (count > 0 && origins == nullptr) {
            return E_POINTER;
        }
        // Copies each text into a wstring and replaces the former list. A count of 0 makes the
        // range empty and clears it, even with a null pointer.
        scheme_.allowed_origins.assign(origins, origins + count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
        return value != nullptr ? (*value = scheme_.has_authority, S_OK) : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
        scheme_.has_authority = value != FALSE;
        return S_OK;
    }

  private:
    CustomScheme scheme_;
};

// One object answers for both interfaces: the basic options and, through
// ICoreWebView2EnvironmentOptions4, the custom schemes.
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
  public:
    EnvironmentOptions(std::vector<CustomScheme> schemes, std::wstring target_version)
        : target_version_(std::move(target_version)) {
        for (CustomScheme& scheme : schemes) {
            // The vector was taken by value, so its elements can be moved from; the registrations
            // keep the order of the schemes.
            schemes_.push_back(make_com<SchemeRegistration>(std::move(scheme)));
        }
    }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return hand_out(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        // A null text is stored as empty, because a wstring cannot be assigned from a null
        // pointer.
        arguments_ = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return hand_out(language_, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        language_ = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return hand_out(target_version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        target_version_ = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        return allow != nullptr ? (*allow = single_sign_on_, S_OK) : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
        if (count == nullptr || registrations == nullptr) {
            return E_POINTER;
        }
        *count = 0;
        *registrations = nullptr;
        // Without schemes the answer is success with 0 and null, so no zero-byte allocation is
        // made whose null result could pass for lack of memory.
        if (schemes_.empty()) {
            return S_OK;
        }
        auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (list == nullptr) {
            return E_OUTOFMEMORY;
        }
        for (std::size_t i = 0; i < schemes_.size(); ++i) {
            list[i] = schemes_[i].get();
            // The array holds raw pointers, so the reference must be added by hand; without it the
            // caller's release would destroy objects that schemes_ still points to.
            list[i]->AddRef();  // the caller releases each
        }
        *count = static_cast<UINT32>(schemes_.size());
        *registrations = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
        if (count > 0 && registrations == nullptr) {
            return E_POINTER;
        }
        schemes_.clear();
        for (UINT32 i = 0; i < count; ++i) {
            // Takes a reference of its own and leaves the caller's untouched.
            schemes_.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>::share(registrations[i]));
        }
        return S_OK;
    }

  private:
    std::wstring arguments_;
    std::wstring language_;
    std::wstring target_version_;
    BOOL single_sign_on_ = FALSE;
    // Held by interface rather than as SchemeRegistration, so registrations passed in from outside
    // fit beside the ones made here.
    std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::vector<CustomScheme> schemes,
                                                                 std::wstring target_browser_version) {
    return make_com<EnvironmentOptions>(std::move(schemes), std::move(target_browser_version));
}

}  // namespace kestrune::win32
