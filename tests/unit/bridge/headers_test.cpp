/*
 * Pins how the header list answers a lookup: which entry a name finds and which values it hands
 * out. A value with a character outside the accepted set reads as nullopt, the same answer as a
 * missing name. The parameterised cases hold get and is_visible_ascii_or_tab to the same verdict
 * on each value.
 */
#include "base/headers.hpp"

#include <gtest/gtest.h>

#include "header_list.hpp"

namespace kestrune::bridge {
namespace {

TEST(Headers, NamesMatchWithoutRegardToLetterCase) {
    base::Headers headers = headers_of({{"X-Sample-ID", "abc"}});
    EXPECT_EQ(headers.get("x-sample-id"), "abc");
    EXPECT_EQ(headers.get("X-SAMPLE-ID"), "abc");
    EXPECT_EQ(headers.get("x-file-name"), std::nullopt);
}

TEST(Headers, TheFirstHeaderOfANameCounts) {
    base::Headers headers;
    headers.add("x-file-name", "first.wav");
    headers.add("X-File-Name", "second.wav");
    EXPECT_EQ(headers.get("x-file-name"), "first.wav");
}

struct ValueCase {
    std::string value;
    bool usable;
};

class HeaderValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(HeaderValueTest, CountsOnlyVisibleAsciiAndTab) {
    base::Headers headers = headers_of({{"x-file-name", GetParam().value}});
    EXPECT_EQ(headers.get("x-file-name").has_value(), GetParam().usable);
    EXPECT_EQ(base::is_visible_ascii_or_tab(GetParam().value), GetParam().usable);
}

// Space (0x20) and ~ (0x7e) are the accepted edges; 0x1f and 0x7f lie just outside them. The NUL
// case passes its length of 3, as the literal alone would end at the NUL.
INSTANTIATE_TEST_SUITE_P(Values, HeaderValueTest,
                         ::testing::Values(ValueCase{"kick%20drum.wav", true}, ValueCase{"", true},
                                           ValueCase{"a\tb", true}, ValueCase{" ~", true},
                                           ValueCase{"caf\xc3\xa9.wav", false}, ValueCase{"a\nb", false},
                                           ValueCase{"a\rb", false}, ValueCase{std::string("a\0b", 3), false},
                                           ValueCase{"\x7f", false}, ValueCase{"\x1f", false}));

}  // namespace
}  // namespace kestrune::bridge
