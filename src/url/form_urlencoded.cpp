/*
 * Splits a query into pairs at "&" and at the first "=", then decodes each half.
 */
#include <string>

#include "url/percent_encoding.hpp"
#include "url/url.hpp"
#include "url/utf8.hpp"

namespace kestrune::url {
namespace {

// Plus signs become spaces before percent-decoding, so an encoded plus survives: "a+b%2Bc" gives
// "a b+c".
std::string decode_form_text(std::string_view bytes) {
    std::string with_spaces(bytes);
    for (char& c : with_spaces) {
        if (c == '+')
            c = ' ';
    }
    return to_valid_utf8(percent_decode(with_spaces));
}

}  // namespace

std::vector<FormPair> parse_form_urlencoded(std::string_view input) {
    std::vector<FormPair> pairs;
    std::size_t start = 0;
    while (start <= input.size()) {
        // With no "&" left, end is the input size, so start moves past it and the loop ends.
        std::size_t end = input.find('&', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string_view sequence = input.substr(start, end - start);
        start = end + 1;
        if (sequence.empty())
            continue;
        const std::size_t equals = sequence.find('=');
        // Without an "=", equals is npos and substr takes the whole sequence as the name.
        const std::string_view name = sequence.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : sequence.substr(equals + 1);
        pairs.push_back({decode_form_text(name), decode_form_text(value)});
    }
    return pairs;
}

}  // namespace kestrune::url
