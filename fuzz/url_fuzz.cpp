// The URL parser: no crash or hang on any input; a parsed URL's href parses again to the same href; and an
// input parsed against a base gives the same URL as its resolved href parsed on its own.
//
// Input: "<input>" alone, or "<base>\n<input>".

#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.hpp"
#include "url/url.hpp"

namespace {

using kestrune::url::Url;
namespace fuzz = kestrune::fuzz;

// Every component the URL API exposes, so two URLs compare on all of them, not only on href.
std::string components(const Url& url) {
    return url.href() + '\n' + url.protocol() + '\n' + url.username() + '\n' + url.password() + '\n' +
           url.host() + '\n' + url.hostname() + '\n' + url.port() + '\n' + url.pathname() + '\n' +
           url.search() + '\n' + url.hash() + '\n' + url.origin();
}

void check_round_trip(const Url& url) {
    const std::string href = url.href();
    const auto again = Url::parse(href);
    fuzz::expect(again.has_value(), "a URL's href parses", href);
    fuzz::expect(components(*again) == components(url), "parsing a URL's href gives the same URL",
                 href + "\n  became\n  " + again->href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto newline = text.find('\n');

    if (const auto url = Url::parse(text)) {
        check_round_trip(*url);
    }
    if (newline == std::string_view::npos) {
        return 0;
    }
    const auto base = Url::parse(text.substr(0, newline));
    if (!base) {
        return 0;
    }
    check_round_trip(*base);
    const auto resolved = Url::parse(text.substr(newline + 1), &*base);
    if (!resolved) {
        return 0;
    }
    check_round_trip(*resolved);
    return 0;
}
