/*
 * Decides which code points a URL part has to escape, and writes and reads the "%XX" form. Each
 * set is a 128-entry ASCII table computed at compile time, and table_for maps an EncodeSet to its
 * table. append_percent_encoded consults in_encode_set and writes the escapes, percent_encode
 * repeats it over a string, and percent_decode works on raw bytes without the tables.
 */
#include "url/percent_encoding.hpp"

#include <array>
#include <string_view>

#include "url/code_points.hpp"
#include "url/utf8.hpp"

namespace kestrune::url {
namespace {

using AsciiTable = std::array<bool, 128>;

// The table is passed by value, so the set being extended stays unchanged. extra must be ASCII, as
// a larger index would fall outside the array.
constexpr AsciiTable with(AsciiTable table, std::string_view extra) {
    for (const char c : extra)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}

constexpr AsciiTable make_c0_control() {
    AsciiTable table{};
    for (unsigned c = 0; c < 0x20; ++c)
        table[c] = true;
    table[0x7F] = true;
    return table;
}

// Each table extends one defined above it, so the order of these lines matters. A character added
// to kQuery also reaches the special-query, path, userinfo, component and form sets, but not
// kFragment.
constexpr AsciiTable kC0Control = make_c0_control();
constexpr AsciiTable kFragment = with(kC0Control, " \"<>`");
constexpr AsciiTable kQuery = with(kC0Control, " \"#<>");
constexpr AsciiTable kSpecialQuery = with(kQuery, "'");
constexpr AsciiTable kPath = with(kQuery, "?^`{}");
constexpr AsciiTable kUserinfo = with(kPath, "/:;=@[\\]|");
constexpr AsciiTable kComponent = with(kUserinfo, "$%&+,");
constexpr AsciiTable kFormUrlencoded = with(kComponent, "!'()~");

constexpr const AsciiTable& table_for(EncodeSet set) {
    switch (set) {
        case EncodeSet::c0_control:
            return kC0Control;
        case EncodeSet::fragment:
            return kFragment;
        case EncodeSet::query:
            return kQuery;
        case EncodeSet::special_query:
            return kSpecialQuery;
        case EncodeSet::path:
            return kPath;
        case EncodeSet::userinfo:
            return kUserinfo;
        case EncodeSet::component:
            return kComponent;
        case EncodeSet::form_urlencoded:
            return kFormUrlencoded;
    }
    return kC0Control;
}

constexpr char kHexUpper[] = "0123456789ABCDEF";

}  // namespace

bool in_encode_set(char32_t code_point, EncodeSet set) {
    // Has to come before the lookup: it answers for all non-ASCII and keeps the index inside the
    // 128 entries.
    if (code_point > 0x7E)
        return true;
    return table_for(set)[code_point];
}

// One code point can give several escapes: U+00E9 is the bytes C3 A9 and becomes "%C3%A9". Only
// the component and form sets hold "%", so with the others an existing "%20" is not escaped twice.
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set) {
    if (!in_encode_set(code_point, set)) {
        out.push_back(static_cast<char>(code_point));
        return;
    }
    std::string bytes;
    append_utf8(bytes, code_point);
    for (const char byte : bytes) {
        // Unsigned, because shifting a negative char would give a negative index into kHexUpper.
        const auto value = static_cast<unsigned char>(byte);
        out.push_back('%');
        out.push_back(kHexUpper[value >> 4]);
        out.push_back(kHexUpper[value & 0x0F]);
    }
}

std::string percent_encode(std::u32string_view code_points, EncodeSet set) {
    std::string out;
    out.reserve(code_points.size());
    for (const char32_t c : code_points)
        append_percent_encoded(out, c, set);
    return out;
}

// Decoded bytes are not scanned again, so "%2541" gives "%41". A cut-off escape such as "%4" at
// the end fails the bounds test and is copied. The result need not be valid UTF-8.
std::string percent_decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == '%' && i + 2 < bytes.size() &&
            is_ascii_hex_digit(static_cast<unsigned char>(bytes[i + 1])) &&
            is_ascii_hex_digit(static_cast<unsigned char>(bytes[i + 2]))) {
            out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(bytes[i + 1])) * 16 +
                                            hex_value(static_cast<unsigned char>(bytes[i + 2]))));
            i += 2;
        } else {
            out.push_back(byte);
        }
    }
    return out;
}

}  // namespace kestrune::url
