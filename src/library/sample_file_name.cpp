#include "library/sample_file_name.hpp"

#include <algorithm>
#include <array>

#include "url/url.hpp"
#include "url/utf8.hpp"

namespace kestrune::library {

namespace {

constexpr std::u32string_view kFallbackName = U"sample_";

bool is_forbidden(char32_t c) {
    static constexpr std::u32string_view kForbidden = U"<>:\"|?*";
    return c < 0x20 || kForbidden.find(c) != std::u32string_view::npos;
}

// The Unicode White_Space property: a small fixed set of code points that has stayed the same since
// Unicode 6.3, so no Unicode library is needed for it.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

char32_t ascii_upper(char32_t c) {
    return (c >= U'a' && c <= U'z') ? c - U'a' + U'A' : c;
}

// CON, PRN, AUX, NUL, and COM or LPT followed by exactly one more character, judged on the text before
// the first full stop with ASCII letters compared without regard to case.
bool is_reserved_device_name(std::u32string_view name) {
    std::u32string stem(name.substr(0, name.find(U'.')));
    std::ranges::transform(stem, stem.begin(), ascii_upper);
    static constexpr std::array<std::u32string_view, 4> kDevices{U"CON", U"PRN", U"AUX", U"NUL"};
    if (std::ranges::find(kDevices, stem) != kDevices.end()) {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with(U"COM") || stem.starts_with(U"LPT"));
}

// The end of the rule: white space, full stops and spaces off the end, "sample_" for nothing left, and
// "sample_" before a reserved device name.
void finish_name(std::u32string& name) {
    while (!name.empty() && is_white_space(name.back())) {
        name.pop_back();
    }
    while (!name.empty() && (name.back() == U'.' || name.back() == U' ')) {
        name.pop_back();
    }
    if (name.empty()) {
        name = kFallbackName;
    } else if (is_reserved_device_name(name)) {
        name.insert(0, kFallbackName);
    }
}

// The UTF-8 form of the leading characters that fit into `budget` bytes; never ends inside a character.
std::string first_characters_within(std::u32string_view name, std::size_t budget) {
    std::string text;
    for (const char32_t c : name) {
        const std::size_t before = text.size();
        url::append_utf8(text, c);
        if (text.size() > budget) {
            text.resize(before);
            break;
        }
    }
    return text;
}

}  // namespace

std::string clean_file_name(std::string_view decoded) {
    std::u32string name = url::decode_utf8(decoded);

    // Only the last path component: a name never names another folder.
    if (const auto separator = name.find_last_of(U"/\\"); separator != std::u32string::npos) {
        name.erase(0, separator + 1);
    }

    std::ranges::replace_if(name, is_forbidden, U'_');

    const auto first = std::ranges::find_if_not(name, is_white_space);
    name.erase(name.begin(), first);
    finish_name(name);

    const std::string whole = url::encode_utf8(name);
    if (name.size() > kMaxFileNameCharacters) {
        name.resize(kMaxFileNameCharacters);
    }
    const std::string cut = first_characters_within(name, kMaxFileNameBytes);
    if (cut.size() == whole.size()) {
        return cut;
    }
    // The cut can end the name in a full stop or a space, which Windows drops from names (the file would not
    // be where the reply says), or leave a bare device name: the name is finished once more. That never
    // lengthens it past the limits: a name that becomes a device name here is at most four characters.
    name = url::decode_utf8(cut);
    finish_name(name);
    return url::encode_utf8(name);
}

base::Result<std::string> sample_file_name(const base::Headers& headers) {
    const auto header = headers.get(kFileNameHeader);
    if (!header) {
        return base::fail(std::string(bridge::kMissingFileName));
    }
    const auto pairs = url::parse_form_urlencoded("n=" + std::string(*header));
    const std::string decoded = pairs.empty() ? std::string() : pairs.front().value;
    return clean_file_name(decoded);
}

}  // namespace kestrune::library
