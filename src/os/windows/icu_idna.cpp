#include "os/icu_idna.hpp"

#include <windows.h>

namespace kestrune::os {
namespace {

template <typename Function>
Function find_function(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

// Windows 10 version 1903 and later carry ICU as icu.dll in the system folder, with the same C functions
// as elsewhere and their names unversioned. It is looked for there only, never beside the executable.
const IcuIdna* icu_idna() {
    static const IcuIdna* const instance = []() -> const IcuIdna* {
        const HMODULE library = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library == nullptr)
            return nullptr;
        static const IcuIdna functions{
            find_function<decltype(IcuIdna::open_uts46)>(library, "uidna_openUTS46"),
            find_function<decltype(IcuIdna::name_to_ascii_utf8)>(library, "uidna_nameToASCII_UTF8")};
        if (functions.open_uts46 == nullptr || functions.name_to_ascii_utf8 == nullptr)
            return nullptr;
        return &functions;
    }();
    return instance;
}

}  // namespace kestrune::os
