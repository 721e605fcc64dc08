#include "library/unicode_text.hpp"

#include <cstdint>

namespace kestrune::library {

std::u32string decode_utf8(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    char32_t code_point = 0;
    int needed = 0;
    int seen = 0;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (needed == 0) {
            ++i;
            if (byte <= 0x7F) {
                out.push_back(byte);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                needed = 1;
                code_point = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                lower = byte == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
                upper = byte == 0xED ? 0x9F : 0xBF;  // no surrogates
                needed = 2;
                code_point = byte & 0x0F;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                lower = byte == 0xF0 ? 0x90 : 0x80;  // no overlong forms
                upper = byte == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
                needed = 3;
                code_point = byte & 0x07;
            } else {
                out.push_back(kReplacementCharacter);
            }
            continue;
        }
        if (byte < lower || byte > upper) {
            // The sequence ends here; this byte is read again as the start of the next one.
            needed = 0;
            seen = 0;
            lower = 0x80;
            upper = 0xBF;
            out.push_back(kReplacementCharacter);
            continue;
        }
        ++i;
        lower = 0x80;
        upper = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
        if (++seen == needed) {
            out.push_back(code_point);
            needed = 0;
            seen = 0;
        }
    }
    if (needed != 0) {
        out.push_back(kReplacementCharacter);
    }
    return out;
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = kReplacementCharacter;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view units) {
    std::u32string code_points;
    code_points.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            code_points.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                  (static_cast<char32_t>(units[i + 1]) - 0xDC00));
            ++i;
        } else if (high || low) {
            code_points.push_back(kReplacementCharacter);
        } else {
            code_points.push_back(unit);
        }
    }
    return encode_utf8(code_points);
}

std::string valid_utf8(std::string_view bytes) {
    return encode_utf8(decode_utf8(bytes));
}

}  // namespace kestrune::library
