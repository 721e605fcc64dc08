#pragma once
// Text that COM hands out in memory of its task allocator (CoTaskMemAlloc), taken over and freed.

#include <windows.h>

#include <objbase.h>

#include <optional>
#include <string>

#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {

// UTF-8 of the text, which is freed; nullopt when there is none.
inline std::optional<std::string> take_co_text(LPWSTR text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string utf8 = utf8_text(text);
    CoTaskMemFree(text);
    return utf8;
}

// A copy in task-allocator memory, as a COM getter hands out; nullptr when out of memory.
inline LPWSTR co_text_copy(std::wstring_view text) {
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy != nullptr) {
        text.copy(copy, text.size());
        copy[text.size()] = L'\0';
    }
    return copy;
}

}  // namespace kestrune::win32
