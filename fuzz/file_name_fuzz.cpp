// The file-name rule: whatever the "x-file-name" header holds, the result is one plain, non-empty name:
// none of / \ < > : " | ? * nor a character below U+0020, no trailing full stop or space, no white space at
// the start, not a reserved device name, at most 180 characters and at most 255 bytes of valid UTF-8; and
// the same input always gives the same name.
//
// Input: the header value (the decoded form is also fed to the rule directly).

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "base/headers.hpp"
#include "fuzz/fuzz_input.hpp"
#include "library/sample_file_name.hpp"
#include "url/utf8.hpp"

namespace {

using namespace kestrune;
namespace fuzz = kestrune::fuzz;

bool reserved_device_name(std::u32string_view name) {
    std::u32string stem(name.substr(0, name.find(U'.')));
    for (char32_t& c : stem) {
        c = (c >= U'a' && c <= U'z') ? c - 32 : c;
    }
    static constexpr std::array<std::u32string_view, 4> kDevices{U"CON", U"PRN", U"AUX", U"NUL"};
    return std::ranges::find(kDevices, stem) != kDevices.end() ||
           (stem.size() == 4 && (stem.starts_with(U"COM") || stem.starts_with(U"LPT")) && stem[3] < 0x80);
}

void check_plain_name(const std::string& name) {
    fuzz::expect(!name.empty(), "a name is never empty");
    fuzz::expect(name.size() <= 255, "a name holds at most 255 bytes", name);
    fuzz::expect(url::to_valid_utf8(name) == name, "a name is valid UTF-8", name);
    const std::u32string characters = url::decode_utf8(name);
    fuzz::expect(characters.size() <= library::kMaxFileNameCharacters, "a name holds at most 180 characters",
                 name);
    for (const char32_t c : characters) {
        fuzz::expect(c >= 0x20 && std::u32string_view(U"/\\<>:\"|?*").find(c) == std::u32string_view::npos,
                     "a name holds no separator, forbidden or control character", name);
    }
    fuzz::expect(characters.back() != U'.' && characters.back() != U' ',
                 "a name ends in no full stop or space", name);
    fuzz::expect(u_isUWhiteSpace(static_cast<UChar32>(characters.front())) == 0,
                 "a name starts with no white space", name);
    fuzz::expect(!reserved_device_name(characters), "a name is not a reserved device name", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);

    const std::string direct = library::clean_file_name(text);
    check_plain_name(direct);
    fuzz::expect(library::clean_file_name(text) == direct, "the same input gives the same name", direct);

    base::Headers headers;
    headers.add("X-File-Name", std::string(text));
    const auto from_header = library::sample_file_name(headers);
    if (!base::is_visible_ascii_or_tab(text)) {
        fuzz::expect(!from_header.has_value(), "a header that is not visible ASCII gives no name");
        return 0;
    }
    fuzz::expect(from_header.has_value(), "a visible ASCII header always gives a name");
    check_plain_name(*from_header);
    fuzz::expect(library::sample_file_name(headers) == from_header, "the same header gives the same name");
    return 0;
}
