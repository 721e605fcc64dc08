/*
 * Checks a code's length and alphabet; text reaches a SignInCode only through parse, which runs
 * that check first.
 */
#include "signin/sign_in_code.hpp"

#include <algorithm>

namespace kestrune::signin {

namespace {

bool is_code_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool is_signin_code(std::string_view text) {
    // Length is compared first, so overlong text is never scanned.
    return text.size() == kSignInCodeLength && std::ranges::all_of(text, is_code_character);
}

std::optional<SignInCode> SignInCode::parse(std::string_view text) {
    if (!is_signin_code(text)) {
        return std::nullopt;
    }
    return SignInCode(std::string(text));
}

}  // namespace kestrune::signin
