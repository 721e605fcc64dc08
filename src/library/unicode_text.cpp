/*
 * Turns path text into valid UTF-8. Surrogate pairs are joined here, by way of a string of code
 * points; the UTF-8 work is left to the URL library.
 */
#include "library/unicode_text.hpp"

#include "url/utf8.hpp"

namespace kestrune::library {

std::string utf16_to_utf8(std::u16string_view units) {
    std::u32string code_points;
    code_points.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // The length is tested first, so a high surrogate ending the text reads nothing past it.
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code_points.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                  (static_cast<char32_t>(units[i + 1]) - 0xDC00));
            ++i;
        } else if (high || low) {
            code_points.push_back(url::kReplacementCharacter);
        } else {
            code_points.push_back(unit);
        }
    }
    return url::encode_utf8(code_points);
}

std::string valid_utf8(std::string_view bytes) {
    return url::to_valid_utf8(bytes);
}

}  // namespace kestrune::library
