#pragma once
// Classes of code points that URL parsing tests for. The parser reads code points as char32_t.

namespace kestrune::url {

// Marks the end of input; never a valid code point.
inline constexpr char32_t kEndOfInput = 0xFFFFFFFF;

constexpr bool is_ascii_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
constexpr bool is_ascii_upper_alpha(char32_t c) {
    return c >= U'A' && c <= U'Z';
}
constexpr bool is_ascii_lower_alpha(char32_t c) {
    return c >= U'a' && c <= U'z';
}
constexpr bool is_ascii_alpha(char32_t c) {
    return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
constexpr bool is_ascii_alphanumeric(char32_t c) {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
constexpr char32_t to_ascii_lower(char32_t c) {
    return is_ascii_upper_alpha(c) ? c + (U'a' - U'A') : c;
}
constexpr bool is_c0_control(char32_t c) {
    return c <= 0x1F;
}
constexpr bool is_c0_control_or_space(char32_t c) {
    return c <= 0x20;
}
constexpr bool is_ascii_tab_or_newline(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\r';
}

// The value of an ASCII hex digit (callers check is_ascii_hex_digit first).
constexpr unsigned hex_value(char32_t c) {
    if (is_ascii_digit(c))
        return static_cast<unsigned>(c - U'0');
    return static_cast<unsigned>(to_ascii_lower(c) - U'a') + 10;
}

}  // namespace kestrune::url
