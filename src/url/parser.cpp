/*
 * Turns URL text into a Url with a state machine that walks decoded code points. The static parse
 * cleans the input and builds a Parser for one run; run feeds the code point at pointer_ to step,
 * which calls the handler for state_, and handlers fill url_, choose the next state and may move
 * pointer_. Because run adds one after each step, a handler that does --pointer_ lets the next
 * state read the same code point again, while ++pointer_ skips one. buffer_ is shared in turn by
 * the scheme, authority, host and port states, so it has to be empty when one hands over to the
 * next.
 */
#include "url/parser.hpp"

#include <cstdint>

#include "url/code_points.hpp"
#include "url/host.hpp"
#include "url/percent_encoding.hpp"
#include "url/scheme.hpp"
#include "url/utf8.hpp"

namespace kestrune::url {
namespace {

// Both ends are trimmed before inner tabs and newlines are dropped, so "  a\tb " becomes "ab"
// while a space between letters stays. Input made only of controls and spaces gives an empty
// string.
std::u32string preprocess(std::string_view input) {
    std::u32string code_points = decode_utf8(input);
    std::size_t begin = 0;
    std::size_t end = code_points.size();
    while (begin < end && is_c0_control_or_space(code_points[begin]))
        ++begin;
    // The end > begin test stops this scan where the first one stopped, so end - 1 cannot wrap
    // below zero.
    while (end > begin && is_c0_control_or_space(code_points[end - 1]))
        --end;
    std::u32string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        if (!is_ascii_tab_or_newline(code_points[i]))
            out.push_back(code_points[i]);
    }
    return out;
}

// A template because it is used on UTF-32 input as well as on stored UTF-8 segments. With
// normalized_only set, just the "C:" form matches; otherwise "C|" does too.
template <typename Text>
bool is_windows_drive_letter(const Text& text, bool normalized_only) {
    if (text.size() != 2 || !is_ascii_alpha(static_cast<char32_t>(text[0])))
        return false;
    const auto second = static_cast<char32_t>(text[1]);
    return second == U':' || (!normalized_only && second == U'|');
}

// A drive letter counts only if the text ends after it or a delimiter follows: "C|" and "C:/x"
// match, "C:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2), false))
        return false;
    if (text.size() == 2)
        return true;
    const char32_t third = text[2];
    return third == U'/' || third == U'\\' || third == U'?' || third == U'#';
}

// Segments arrive already percent-encoded, but the path set does not hold "%", so a dot typed as
// "%2e" still has that spelling here and is tested in both hex cases.
bool is_single_dot_segment(std::string_view segment) {
    return segment == "." || segment == "%2e" || segment == "%2E";
}

// The length selects which spellings are possible: 2 for plain dots, 4 for one escaped dot, 6 for
// two.
bool is_double_dot_segment(std::string_view segment) {
    if (segment == "..")
        return true;
    if (segment.size() == 4) {  // ".%2e" or "%2e."
        return (segment[0] == '.' && (segment.substr(1) == "%2e" || segment.substr(1) == "%2E")) ||
               (segment[3] == '.' && (segment.substr(0, 3) == "%2e" || segment.substr(0, 3) == "%2E"));
    }
    if (segment.size() == 6) {
        const std::string_view first = segment.substr(0, 3);
        const std::string_view second = segment.substr(3);
        return (first == "%2e" || first == "%2E") && (second == "%2e" || second == "%2E");
    }
    return false;
}

}  // namespace

// base may be null, which makes input without a scheme fail in no_scheme. It is only read, and the
// parts taken from it are copied, so it need not outlive this call.
std::optional<Url> Parser::parse(std::string_view input, const Url* base) {
    Parser parser(preprocess(input), base);
    return parser.run();
}

std::optional<Url> Parser::run() {
    // Signed on purpose: pointer_ can be -1 after a step back from the first code point, and an
    // unsigned comparison would take that for a huge index and stop the loop.
    const auto end = static_cast<std::ptrdiff_t>(input_.size());
    for (pointer_ = 0;; ++pointer_) {
        if (!step(at(pointer_)))
            return std::nullopt;
        // Tested after the step, on pointer_ as the handler left it, so a handler that steps back
        // at the end keeps the loop running.
        if (pointer_ >= end)
            break;
    }
    return std::move(url_);
}

bool Parser::step(char32_t c) {
    switch (state_) {
        case State::scheme_start:
            return scheme_start(c);
        case State::scheme:
            return scheme(c);
        case State::no_scheme:
            return no_scheme(c);
        case State::special_relative_or_authority:
            return special_relative_or_authority(c);
        case State::path_or_authority:
            return path_or_authority(c);
        case State::relative:
            return relative(c);
        case State::relative_slash:
            return relative_slash(c);
        case State::special_authority_slashes:
            return special_authority_slashes(c);
        case State::special_authority_ignore_slashes:
            return special_authority_ignore_slashes(c);
        case State::authority:
            return authority(c);
        case State::host:
            return host(c);
        case State::port:
            return port(c);
        case State::file:
            return file(c);
        case State::file_slash:
            return file_slash(c);
        case State::file_host:
            return file_host(c);
        case State::path_start:
            return path_start(c);
        case State::path:
            return path(c);
        case State::opaque_path:
            return opaque_path(c);
        case State::query:
            return query(c);
        case State::fragment:
            return fragment(c);
    }
    return false;
}

// Any index outside the input yields kEndOfInput, which is how run reads the position one past the
// last code point.
char32_t Parser::at(std::ptrdiff_t index) const {
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(input_.size()))
        return kEndOfInput;
    return input_[static_cast<std::size_t>(index)];
}

bool Parser::remaining_starts_with(std::u32string_view prefix) const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    // An offset equal to the size is fine and gives an empty view, but substr throws on a larger
    // one, which occurs when pointer_ is already at the end.
    if (next > input_.size())
        return false;
    return std::u32string_view(input_).substr(next).starts_with(prefix);
}

std::u32string_view Parser::rest() const {
    const auto from = static_cast<std::size_t>(pointer_);
    if (from >= input_.size())
        return {};
    return std::u32string_view(input_).substr(from);
}

void Parser::copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
}

void Parser::shorten_path() {
    auto& segments = url_.path_segments_;
    if (url_.scheme_ == "file" && segments.size() == 1 && is_windows_drive_letter(segments[0], true))
        return;
    if (!segments.empty())
        segments.pop_back();
}

// Sets an empty string rather than leaving nullopt: the query state dereferences the optional, and
// href needs it to keep a bare "?".
void Parser::start_query() {
    url_.query_ = std::string();
    state_ = State::query;
}

void Parser::start_fragment() {
    url_.fragment_ = std::string();
    state_ = State::fragment;
}

// Anything but a letter is left for no_scheme to read again. With empty input that is the end of
// input, and pointer_ goes to -1 and back to 0.
bool Parser::scheme_start(char32_t c) {
    if (is_ascii_alpha(c)) {
        buffer_.push_back(to_ascii_lower(c));
        state_ = State::scheme;
    } else {
        state_ = State::no_scheme;
        --pointer_;
    }
    return true;
}

// Gathers the lowercased scheme up to ":", then chooses the next state from the scheme's kind, the
// base and what follows.
bool Parser::scheme(char32_t c) {
    if (is_ascii_alphanumeric(c) || c == U'+' || c == U'-' || c == U'.') {
        buffer_.push_back(to_ascii_lower(c));
        return true;
    }
    if (c != U':') {
        // Not a scheme after all: read the whole input again as a relative reference.
        buffer_.clear();
        state_ = State::no_scheme;
        // The increment in run turns -1 into 0, so no_scheme starts at the first code point.
        pointer_ = -1;
        return true;
    }
    // Has to be set before the tests below, since special() looks at url_.scheme_.
    url_.scheme_ = encode_utf8(buffer_);
    buffer_.clear();
    if (url_.scheme_ == "file") {
        state_ = State::file;
    } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
        // With a base of the same special scheme, "http:x" is still relative to it; the next state
        // decides by looking for "//".
        state_ = State::special_relative_or_authority;
    } else if (special()) {
        state_ = State::special_authority_slashes;
    } else if (remaining_starts_with(U"/")) {
        state_ = State::path_or_authority;
        ++pointer_;
    } else {
        url_.opaque_path_ = true;
        // opaque_path appends to element 0, so that element must exist before the state runs.
        url_.path_segments_.assign(1, std::string());
        state_ = State::opaque_path;
    }
    return true;
}

// A base with an opaque path can lend itself only to a fragment: "#f" on "mailto:a" gives
// "mailto:a#f", while any other input without a scheme fails, the empty one included.
bool Parser::no_scheme(char32_t c) {
    if (base_ == nullptr || (base_->opaque_path_ && c != U'#'))
        return false;
    if (base_->opaque_path_) {
        url_.scheme_ = base_->scheme_;
        url_.opaque_path_ = true;
        url_.path_segments_ = base_->path_segments_;
        url_.query_ = base_->query_;
        start_fragment();
    } else {
        state_ = base_->scheme_ != "file" ? State::relative : State::file;
        --pointer_;
    }
    return true;
}

// Two slashes mean the input names its own authority. Otherwise, as in "http:x" or "http:/x", it
// is resolved against the base.
bool Parser::special_relative_or_authority(char32_t c) {
    if (c == U'/' && remaining_starts_with(U"/")) {
        state_ = State::special_authority_ignore_slashes;
        ++pointer_;
    } else {
        state_ = State::relative;
        --pointer_;
    }
    return true;
}

// One "/" is already taken, so a second one completes the "//" of an authority; any other code
// point belongs to the path.
bool Parser::path_or_authority(char32_t c) {
    if (c == U'/') {
        state_ = State::authority;
    } else {
        state_ = State::path;
        --pointer_;
    }
    return true;
}

bool Parser::relative(char32_t c) {
    // Copied first because special(), which decides whether a backslash counts as a slash, depends
    // on it.
    url_.scheme_ = base_->scheme_;
    if (c == U'/' || (special() && c == U'\\')) {
        state_ = State::relative_slash;
        return true;
    }
    copy_authority_from_base();
    url_.path_segments_ = base_->path_segments_;
    url_.query_ = base_->query_;
    if (c == U'?') {
        start_query();
    } else if (c == U'#') {
        start_fragment();
    } else if (c != kEndOfInput) {
        url_.query_.reset();
        shorten_path();
        state_ = State::path;
        --pointer_;
    }
    return true;
}

bool Parser::relative_slash(char32_t c) {
    if (special() && (c == U'/' || c == U'\\')) {
        state_ = State::special_authority_ignore_slashes;
    } else if (c == U'/') {
        state_ = State::authority;
    } else {
        copy_authority_from_base();
        state_ = State::path;
        --pointer_;
    }
    return true;
}

// Both branches go to the same state, and missing slashes are no failure; the only choice is
// whether a "//" is skipped.
bool Parser::special_authority_slashes(char32_t c) {
    state_ = State::special_authority_ignore_slashes;
    if (c == U'/' && remaining_starts_with(U"/")) {
        ++pointer_;
    } else {
        --pointer_;
    }
    return true;
}

bool Parser::special_authority_ignore_slashes(char32_t c) {
    if (c != U'/' && c != U'\\') {
        state_ = State::authority;
        --pointer_;
    }
    return true;
}

// Separates the credentials from the host. Each "@" moves buffer_ into the username and password;
// at a delimiter or the end, what remains is host and port, and pointer_ goes back so that host
// can read it.
bool Parser::authority(char32_t c) {
    if (c == U'@') {
        // Another "@" shows that the one before it was part of the credentials, so it is put back
        // in escaped form: "u@v@h" gives the username "u%40v" and the host "h".
        if (at_sign_seen_)
            buffer_.insert(0, U"%40");
        at_sign_seen_ = true;
        for (const char32_t code_point : buffer_) {
            // Only the first ":" separates name and password: "u:p:q@h" gives the password
            // "p%3Aq". The flag is a member, so the split also holds for text after a further "@".
            if (code_point == U':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
            }
            append_percent_encoded(password_token_seen_ ? url_.password_ : url_.username_, code_point,
                                   EncodeSet::userinfo);
        }
        buffer_.clear();
    } else if (c == kEndOfInput || c == U'/' || c == U'?' || c == U'#' || (special() && c == U'\\')) {
        if (at_sign_seen_ && buffer_.empty())
            return false;
        // Read the host again from its first code point.
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        // Cleared only once its size has been used: for "h:80/" pointer_ drops by 4 + 1, and the
        // increment in run lands on "h".
        buffer_.clear();
        state_ = State::host;
    } else {
        buffer_.push_back(c);
    }
    return true;
}

bool Parser::host(char32_t c) {
    // A ":" between brackets belongs to the host, so in "[::1]:80" only the last one starts the
    // port.
    if (c == U':' && !inside_brackets_) {
        if (buffer_.empty())
            return false;
        auto parsed = parse_host(buffer_, !special());
        if (!parsed)
            return false;
        url_.host_ = std::move(parsed);
        buffer_.clear();
        state_ = State::port;
    } else if (c == kEndOfInput || c == U'/' || c == U'?' || c == U'#' || (special() && c == U'\\')) {
        // Steps back so that path_start reads the delimiter itself.
        --pointer_;
        if (special() && buffer_.empty())
            return false;
        auto parsed = parse_host(buffer_, !special());
        if (!parsed)
            return false;
        url_.host_ = std::move(parsed);
        buffer_.clear();
        state_ = State::path_start;
    } else {
        if (c == U'[')
            inside_brackets_ = true;
        if (c == U']')
            inside_brackets_ = false;
        buffer_.push_back(c);
    }
    return true;
}

bool Parser::port(char32_t c) {
    if (is_ascii_digit(c)) {
        buffer_.push_back(c);
        return true;
    }
    if (c != kEndOfInput && c != U'/' && c != U'?' && c != U'#' && !(special() && c == U'\\'))
        return false;
    if (!buffer_.empty()) {
        std::uint32_t value = 0;
        for (const char32_t digit : buffer_) {
            value = value * 10 + (digit - U'0');
            // Checked after each digit, so value is at most 65535 * 10 + 9 here and cannot
            // overflow however long the digits run. "65535" passes, "65536" fails.
            if (value > 0xFFFF)
                return false;
        }
        const auto number = static_cast<std::uint16_t>(value);
        if (default_port(url_.scheme_) == number) {
            url_.port_.reset();
        } else {
            url_.port_ = number;
        }
        buffer_.clear();
    }
    state_ = State::path_start;
    --pointer_;
    return true;
}

bool Parser::file(char32_t c) {
    url_.scheme_ = "file";
    url_.host_ = std::string();
    if (c == U'/' || c == U'\\') {
        state_ = State::file_slash;
        return true;
    }
    if (base_is_file()) {
        url_.host_ = base_->host_;
        url_.path_segments_ = base_->path_segments_;
        url_.query_ = base_->query_;
        if (c == U'?') {
            start_query();
        } else if (c == U'#') {
            start_fragment();
        } else if (c != kEndOfInput) {
            url_.query_.reset();
            if (!starts_with_windows_drive_letter(rest())) {
                shorten_path();
            } else {
                url_.path_segments_.clear();
            }
            state_ = State::path;
            --pointer_;
        }
        return true;
    }
    state_ = State::path;
    --pointer_;
    return true;
}

bool Parser::file_slash(char32_t c) {
    if (c == U'/' || c == U'\\') {
        state_ = State::file_host;
        return true;
    }
    if (base_is_file()) {
        url_.host_ = base_->host_;
        if (!starts_with_windows_drive_letter(rest()) && !base_->path_segments_.empty() &&
            is_windows_drive_letter(base_->path_segments_[0], true)) {
            url_.path_segments_.push_back(base_->path_segments_[0]);
        }
    }
    state_ = State::path;
    --pointer_;
    return true;
}

// Collects text up to a delimiter or the end, then steps back so that the next state reads that
// delimiter.
bool Parser::file_host(char32_t c) {
    if (c != kEndOfInput && c != U'/' && c != U'\\' && c != U'?' && c != U'#') {
        buffer_.push_back(c);
        return true;
    }
    --pointer_;
    if (is_windows_drive_letter(buffer_, false)) {
        // "file://C|/" reads the drive letter as the first path segment, not as a host.
        segment_ = encode_utf8(buffer_);
        buffer_.clear();
        // Goes past path_start because segment_ is already filled; path meets the delimiter next
        // and stores "C|" as "C:".
        state_ = State::path;
        return true;
    }
    if (buffer_.empty()) {
        url_.host_ = std::string();
        state_ = State::path_start;
        return true;
    }
    auto parsed = parse_host(buffer_, !special());
    if (!parsed)
        return false;
    if (*parsed == "localhost")
        parsed->clear();
    url_.host_ = std::move(parsed);
    buffer_.clear();
    state_ = State::path_start;
    return true;
}

bool Parser::path_start(char32_t c) {
    if (special()) {
        state_ = State::path;
        // A leading slash is used up here because pathname writes one before every segment.
        if (c != U'/' && c != U'\\')
            --pointer_;
    } else if (c == U'?') {
        start_query();
    } else if (c == U'#') {
        start_fragment();
    } else if (c != kEndOfInput) {
        state_ = State::path;
        if (c != U'/')
            --pointer_;
    }
    return true;
}

// Fills segment_ until a slash, "?", "#" or the end closes it, then resolves dot segments at once,
// so path_segments_ never needs a later pass.
bool Parser::path(char32_t c) {
    const bool slash = c == U'/' || (special() && c == U'\\');
    if (!slash && c != kEndOfInput && c != U'?' && c != U'#') {
        append_percent_encoded(segment_, c, EncodeSet::path);
        return true;
    }
    auto& segments = url_.path_segments_;
    if (is_double_dot_segment(segment_)) {
        shorten_path();
        // With no slash after it, a dot segment still names a directory, and the empty segment
        // supplies the final slash: "/a/b/.." gives "/a/", while "/a/b/../c" gives "/a/c".
        if (!slash)
            segments.emplace_back();
    } else if (is_single_dot_segment(segment_)) {
        if (!slash)
            segments.emplace_back();
    } else {
        // Only the first segment of a file path is rewritten, into the form that shorten_path
        // protects.
        if (url_.scheme_ == "file" && segments.empty() && is_windows_drive_letter(segment_, false)) {
            segment_[1] = ':';
        }
        segments.push_back(std::move(segment_));
    }
    // The dot branches leave text in segment_, and the moved-from string has no specified value,
    // so it is cleared in all cases.
    segment_.clear();
    if (c == U'?')
        start_query();
    if (c == U'#')
        start_fragment();
    return true;
}

// Nothing is split or resolved here: slashes and dots go into the one segment as they are, so
// "mailto:a/../b" keeps its text.
bool Parser::opaque_path(char32_t c) {
    std::string& opaque = url_.path_segments_[0];
    if (c == U'?') {
        start_query();
    } else if (c == U'#') {
        start_fragment();
    } else if (c == U' ') {
        // A space right before the query or fragment is escaped so that it survives serialization.
        opaque += remaining_starts_with(U"?") || remaining_starts_with(U"#") ? "%20" : " ";
    } else if (c != kEndOfInput) {
        append_percent_encoded(opaque, c, EncodeSet::c0_control);
    }
    return true;
}

// Only "#" ends the query, so a later "?" is ordinary text. The special set also escapes the
// apostrophe, as "%27".
bool Parser::query(char32_t c) {
    if (c == U'#') {
        start_fragment();
    } else if (c != kEndOfInput) {
        append_percent_encoded(*url_.query_, c, special() ? EncodeSet::special_query : EncodeSet::query);
    }
    return true;
}

// No code point leaves this state, so "#a#b" gives the fragment "a#b".
bool Parser::fragment(char32_t c) {
    if (c != kEndOfInput)
        append_percent_encoded(*url_.fragment_, c, EncodeSet::fragment);
    return true;
}

}  // namespace kestrune::url
