#pragma once
// The basic URL parser's state machine. It reads the input as code points and builds a Url in place.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "url/url.hpp"

namespace kestrune::url {

class Parser {
  public:
    // Trims C0 controls and spaces from both ends, drops every tab and newline, then runs the state machine.
    static std::optional<Url> parse(std::string_view input, const Url* base);

  private:
    enum class State {
        scheme_start,
        scheme,
        no_scheme,
        special_relative_or_authority,
        path_or_authority,
        relative,
        relative_slash,
        special_authority_slashes,
        special_authority_ignore_slashes,
        authority,
        host,
        port,
        file,
        file_slash,
        file_host,
        path_start,
        path,
        opaque_path,
        query,
        fragment,
    };

    Parser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

    std::optional<Url> run();
    // Handles one code point (or the end of input) in the current state; false means failure.
    bool step(char32_t c);

    bool scheme_start(char32_t c);
    bool scheme(char32_t c);
    bool no_scheme(char32_t c);
    bool special_relative_or_authority(char32_t c);
    bool path_or_authority(char32_t c);
    bool relative(char32_t c);
    bool relative_slash(char32_t c);
    bool special_authority_slashes(char32_t c);
    bool special_authority_ignore_slashes(char32_t c);
    bool authority(char32_t c);
    bool host(char32_t c);
    bool port(char32_t c);
    bool file(char32_t c);
    bool file_slash(char32_t c);
    bool file_host(char32_t c);
    bool path_start(char32_t c);
    bool path(char32_t c);
    bool opaque_path(char32_t c);
    bool query(char32_t c);
    bool fragment(char32_t c);

    char32_t at(std::ptrdiff_t index) const;
    // Whether the code points after the current one start with prefix.
    bool remaining_starts_with(std::u32string_view prefix) const;
    // The input from the current code point on.
    std::u32string_view rest() const;
    bool special() const { return url_.special(); }
    bool base_is_file() const { return base_ != nullptr && base_->scheme_ == "file"; }
    void copy_authority_from_base();
    void shorten_path();
    void start_query();
    void start_fragment();

    std::u32string input_;
    const Url* base_;
    Url url_;
    State state_ = State::scheme_start;
    std::ptrdiff_t pointer_ = 0;
    std::u32string buffer_;
    // The path segment being read, already percent-encoded.
    std::string segment_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

}  // namespace kestrune::url
