/*
 * Converts text between UTF-8 and UTF-16, leaving the decoding itself to the library and url
 * helpers.
 */
#include "backends/win32/wide_text.hpp"

#include "library/unicode_text.hpp"
#include "url/utf8.hpp"

namespace kestrune::win32 {

std::string utf8_text(std::wstring_view wide) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return library::utf16_to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::wstring wide_text(std::string_view utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    for (const char32_t c : url::decode_utf8(utf8)) {
        if (c >= 0x10000) {
            // Code points past U+FFFF take a surrogate pair: U+1F600 leaves 0xF600, whose upper
            // bits give 0xD83D and low ten bits 0xDE00.
            wide.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(c));
        }
    }
    return wide;
}

}  // namespace kestrune::win32
