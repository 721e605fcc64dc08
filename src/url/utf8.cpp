/*
 * Converts between UTF-8 bytes and code points, putting U+FFFD in place of malformed data instead
 * of failing. decode_utf8 tracks a partial sequence in local variables while it walks the bytes.
 * append_utf8 writes a single code point and does the range check that encode_utf8, and through it
 * to_valid_utf8, depends on.
 */
#include "url/utf8.hpp"

#include <cstdint>

namespace kestrune::url {

// lower and upper bound the next continuation byte; some lead bytes narrow them for the first one,
// after which they return to 0x80 and 0xBF. Each continuation byte adds six bits: E2 82 AC goes
// from 0x2 to 0x82 to 0x20AC.
std::u32string decode_utf8(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    char32_t code_point = 0;
    int bytes_needed = 0;
    int bytes_seen = 0;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;

    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (bytes_needed == 0) {
            ++i;
            if (byte <= 0x7F) {
                out.push_back(byte);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                // C0 and C1 are not accepted as lead bytes, since they could only spell values
                // below 0x80 in two bytes.
                bytes_needed = 1;
                code_point = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                // After E0 a byte under A0 would be an overlong form of a value below 0x800; after
                // ED a byte over 9F would give a surrogate.
                if (byte == 0xE0)
                    lower = 0xA0;
                if (byte == 0xED)
                    upper = 0x9F;
                bytes_needed = 2;
                code_point = byte & 0x0F;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                // After F0 a byte under 90 would be overlong for a value below 0x10000; after F4 a
                // byte over 8F would pass U+10FFFF.
                if (byte == 0xF0)
                    lower = 0x90;
                if (byte == 0xF4)
                    upper = 0x8F;
                bytes_needed = 3;
                code_point = byte & 0x07;
            } else {
                out.push_back(kReplacementCharacter);
            }
            continue;
        }
        if (byte < lower || byte > upper) {
            // The sequence ends here; this byte starts over without being consumed.
            code_point = 0;
            bytes_needed = 0;
            bytes_seen = 0;
            lower = 0x80;
            upper = 0xBF;
            // One replacement stands for all the bytes read so far: E2 82 41 gives U+FFFD, and 41
            // is then read again as "A".
            out.push_back(kReplacementCharacter);
            continue;
        }
        ++i;
        lower = 0x80;
        upper = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
        if (++bytes_seen == bytes_needed) {
            out.push_back(code_point);
            code_point = 0;
            bytes_needed = 0;
            bytes_seen = 0;
        }
    }
    // Input that stops inside a sequence yields one replacement for the unfinished part.
    if (bytes_needed != 0)
        out.push_back(kReplacementCharacter);
    return out;
}

void append_utf8(std::string& out, char32_t code_point) {
    // Replaced before the length is chosen, so the branches below see only scalar values and the
    // last one never needs more than four bytes.
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        code_point = kReplacementCharacter;
    }
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        // The lead byte holds the high bits and each later byte six more: U+00E9 gives 0xC0 | 3
        // and 0x80 | 0x29, the bytes C3 A9.
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view code_points) {
    std::string out;
    // Exact for ASCII text; other code points take two to four bytes and may make the string grow.
    out.reserve(code_points.size());
    for (const char32_t c : code_points)
        append_utf8(out, c);
    return out;
}

std::string to_valid_utf8(std::string_view bytes) {
    return encode_utf8(decode_utf8(bytes));
}

}  // namespace kestrune::url
