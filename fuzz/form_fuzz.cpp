// The application/x-www-form-urlencoded parser: no crash on any input; every name and value is valid UTF-8;
// there are no more pairs than "&"-separated pieces; and the pairs written back with the form serializer
// parse to the very same pairs.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "url/percent_encoding.hpp"
#include "url/url.hpp"
#include "url/utf8.hpp"

namespace {

namespace url = kestrune::url;
namespace fuzz = kestrune::fuzz;

// The form serializer's byte rule: a space becomes "+", the form set is percent-encoded.
std::string serialize_form_text(std::string_view text) {
    std::string out;
    for (const char32_t c : url::decode_utf8(text)) {
        if (c == U' ') {
            out += '+';
        } else {
            url::append_percent_encoded(out, c, url::EncodeSet::form_urlencoded);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const std::vector<url::FormPair> pairs = url::parse_form_urlencoded(text);

    fuzz::expect(pairs.size() <= fuzz::fields(text, '&').size(),
                 "at most one pair per piece between ampersands");
    std::string serialized;
    for (const auto& pair : pairs) {
        fuzz::expect(url::to_valid_utf8(pair.name) == pair.name, "names are valid UTF-8", pair.name);
        fuzz::expect(url::to_valid_utf8(pair.value) == pair.value, "values are valid UTF-8", pair.value);
        if (!serialized.empty()) {
            serialized += '&';
        }
        serialized += serialize_form_text(pair.name) + '=' + serialize_form_text(pair.value);
    }
    fuzz::expect(url::parse_form_urlencoded(serialized) == pairs, "serialized pairs parse to the same pairs",
                 serialized);
    return 0;
}
