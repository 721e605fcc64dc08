// The application/x-www-form-urlencoded parser, table-driven.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace kestrune::url {
namespace {

struct FormCase {
    std::string input;
    // A list rather than a map, because order and repeated names are part of the result.
    std::vector<FormPair> expected;
};

// Shows the input with bytes outside printable ASCII escaped, so test names stay readable.
void PrintTo(const FormCase& form_case, std::ostream* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    *out << '"';
    for (const char c : form_case.input) {
        // char may be signed, in which case a byte such as 0xC3 would be negative, fail the range
        // test for the wrong reason and give a bad index into kHex. As unsigned it splits into 12
        // and 3 and prints as \xC3.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            *out << c;
        } else {
            *out << "\\x" << kHex[byte >> 4] << kHex[byte & 0x0F];
        }
    }
    *out << '"';
}

class FormUrlencoded : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormUrlencoded, DecodesPairs) {
    EXPECT_EQ(parse_form_urlencoded(GetParam().input), GetParam().expected);
}

// Splitting comes before decoding, so the "%26" and "%3D" in "a=1%26b%3D2" stay inside one value,
// "1&b=2". Plus signs are replaced before percent escapes, so "%2B" survives as "+". Incomplete
// escapes stay as written. Invalid UTF-8 turns into U+FFFD: two for FF C3, but one for the cut-off
// sequence E2 82. The byte order mark is kept; its literal is split from "a" because a hex escape
// would swallow that letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormUrlencoded,
    ::testing::Values(
        FormCase{"n=My%20Kick%2B1.wav", {{"n", "My Kick+1.wav"}}},
        FormCase{"n=My+Kick.wav", {{"n", "My Kick.wav"}}}, FormCase{"n=%41", {{"n", "A"}}},
        FormCase{"n=%FF%C3", {{"n", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        FormCase{"n=%E2%82", {{"n", "\xEF\xBF\xBD"}}}, FormCase{"n=\xFFx", {{"n", "\xEF\xBF\xBDx"}}},
        FormCase{"n=%EF%BB%BFa",
                 {{"n",
                   "\xEF\xBB\xBF"
                   "a"}}},
        FormCase{"n=%", {{"n", "%"}}}, FormCase{"n=%4", {{"n", "%4"}}}, FormCase{"n=%zz", {{"n", "%zz"}}},
        FormCase{"n=%4g%", {{"n", "%4g%"}}}, FormCase{"a=1&&b=2", {{"a", "1"}, {"b", "2"}}},
        FormCase{"&&&", {}}, FormCase{"", {}}, FormCase{"flag&x=", {{"flag", ""}, {"x", ""}}},
        FormCase{"a=b=c", {{"a", "b=c"}}}, FormCase{"=v", {{"", "v"}}},
        FormCase{"a=1%26b%3D2&c=3", {{"a", "1&b=2"}, {"c", "3"}}},
        FormCase{"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        FormCase{"code=one&state=s&code=two", {{"code", "one"}, {"state", "s"}, {"code", "two"}}},
        FormCase{"na+me%2B=v", {{"na me+", "v"}}}, FormCase{"%00=%0A", {{std::string(1, '\0'), "\n"}}}));

}  // namespace
}  // namespace kestrune::url
