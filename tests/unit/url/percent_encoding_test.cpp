// Which printable ASCII characters each percent-encode set holds; all sets hold C0 controls and non-ASCII.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "url/percent_encoding.hpp"

namespace kestrune::url {
namespace {

// Checks which characters the percent-encode sets hold and how whole strings are encoded and
// decoded. A SetCase pairs one set with the printable characters expected in it, and the
// parameterised test rebuilds that list by asking in_encode_set about each code point from space
// to tilde. Two plain tests then run short strings through percent_encode and percent_decode.
struct SetCase {
    EncodeSet set;
    // Must be in ascending code point order, because the test collects the held characters in that
    // order and compares the two strings whole.
    std::string encoded;  // printable ASCII characters the set holds
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to name the parameter in
// its output.
void PrintTo(const SetCase& set_case, std::ostream* out) {
    switch (set_case.set) {
        case EncodeSet::c0_control:
            *out << "c0_control";
            return;
        case EncodeSet::fragment:
            *out << "fragment";
            return;
        case EncodeSet::query:
            *out << "query";
            return;
        case EncodeSet::special_query:
            *out << "special_query";
            return;
        case EncodeSet::path:
            *out << "path";
            return;
        case EncodeSet::userinfo:
            *out << "userinfo";
            return;
        case EncodeSet::component:
            *out << "component";
            return;
        case EncodeSet::form_urlencoded:
            *out << "form_urlencoded";
            return;
    }
}

class PercentEncodeSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(PercentEncodeSet, HoldsExactlyItsCharacters) {
    const auto& [set, encoded] = GetParam();
    std::string held;
    for (char32_t c = 0x20; c < 0x7F; ++c) {
        if (in_encode_set(c, set))
            held.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(held, encoded);
    // The printable loop leaves out both ends of the control range, DEL and non-ASCII, so they are
    // sampled here for each set.
    EXPECT_TRUE(in_encode_set(0x00, set));
    EXPECT_TRUE(in_encode_set(0x1F, set));
    EXPECT_TRUE(in_encode_set(0x7F, set));
    EXPECT_TRUE(in_encode_set(0xE9, set));
}

INSTANTIATE_TEST_SUITE_P(
    Sets, PercentEncodeSet,
    ::testing::Values(SetCase{EncodeSet::c0_control, ""}, SetCase{EncodeSet::fragment, " \"<>`"},
                      SetCase{EncodeSet::query, " \"#<>"}, SetCase{EncodeSet::special_query, " \"#'<>"},
                      SetCase{EncodeSet::path, " \"#<>?^`{}"},
                      SetCase{EncodeSet::userinfo, " \"#/:;<=>?@[\\]^`{|}"},
                      SetCase{EncodeSet::component, " \"#$%&+,/:;<=>?@[\\]^`{|}"},
                      SetCase{EncodeSet::form_urlencoded, " !\"#$%&'()+,/:;<=>?@[\\]^`{|}~"}));

TEST(PercentEncoding, EncodesUtf8BytesInUpperCaseHex) {
    // U+00E9 is encoded as its two UTF-8 bytes C3 A9 and U+1F600 as four.
    EXPECT_EQ(percent_encode(U"a b\u00E9\U0001F600", EncodeSet::path), "a%20b%C3%A9%F0%9F%98%80");
}

TEST(PercentDecoding, KeepsPercentSignsWithoutTwoHexDigits) {
    EXPECT_EQ(percent_decode("%41%4a%4A%"), "AJJ%");
    EXPECT_EQ(percent_decode("%4"), "%4");
    // The first sign of "%%41" is followed by another sign, so it stays; decoding resumes at the
    // second, and %41 gives A.
    EXPECT_EQ(percent_decode("%G0%%41"), "%G0%A");
}

}  // namespace
}  // namespace kestrune::url
