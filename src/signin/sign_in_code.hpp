#pragma once
// A sign-in code as the browser hands it back: exactly 43 bytes, each an ASCII letter, a digit, "-" or "_".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrune::signin {

inline constexpr std::size_t kSignInCodeLength = 43;

bool is_signin_code(std::string_view text);

// Holds only text that passed is_signin_code.
class SignInCode {
  public:
    static std::optional<SignInCode> parse(std::string_view text);
    const std::string& text() const { return text_; }

  private:
    explicit SignInCode(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace kestrune::signin
