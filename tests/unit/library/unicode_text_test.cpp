/*
 * Checks the conversions between raw text, UTF-16, file paths and duplicate modes. The Unicode
 * ones never fail on bad input: what cannot be decoded becomes U+FFFD, the bytes EF BF BD, and the
 * valid text around it is kept. Mode texts are strict instead, and anything but an exact match
 * gives no mode.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "library/duplicate_mode.hpp"
#include "library/path_text.hpp"
#include "library/unicode_text.hpp"

namespace kestrune::library {
namespace {

struct Utf8Case {
    std::string input;
    std::string expected;
};

class ValidUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(ValidUtf8Test, ReplacesEachMaximalInvalidSubsequence) {
    EXPECT_EQ(valid_utf8(GetParam().input), GetParam().expected);
}

// A sequence cut short counts as one mark: E2 82 could still have become a character. Bytes that
// cannot begin or continue one are marked singly: after ED only 80 to 9F may follow, so ED A0 80
// gives three marks, and F4 90 would pass U+10FFFF, so it gives four. Literals are split because a
// hex escape would swallow a following "b" or "A" as another digit.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidUtf8Test,
    ::testing::Values(Utf8Case{"plain ascii", "plain ascii"},
                      Utf8Case{"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
                      Utf8Case{"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},  // U+1F3B5, four bytes
                      Utf8Case{"a\xFF"
                               "b",
                               "a\xEF\xBF\xBD"
                               "b"},
                      Utf8Case{"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: two bytes, two marks
                      Utf8Case{"\xED\xA0\x80",
                               "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded surrogate
                      Utf8Case{"\xE2\x82", "\xEF\xBF\xBD"},              // truncated at the end: one mark
                      Utf8Case{"\xE2\x82"
                               "A",
                               "\xEF\xBF\xBD"
                               "A"},  // the breaking byte is kept
                      Utf8Case{"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}));

TEST(Utf16ToUtf8, KeepsPairsAndReplacesUnpairedSurrogates) {
    EXPECT_EQ(utf16_to_utf8(u"k\u00E9"), "k\xC3\xA9");
    EXPECT_EQ(utf16_to_utf8(u"\U0001F3B5"), "\xF0\x9F\x8E\xB5");
    // Spelled as numbers because a literal cannot name a lone surrogate. The "b" after it is not a
    // low surrogate and must survive.
    const char16_t lone_high[] = {u'a', 0xD83C, u'b', 0};
    EXPECT_EQ(utf16_to_utf8(lone_high),
              "a\xEF\xBF\xBD"
              "b");
    const char16_t lone_low_at_end[] = {u'a', 0xDFB5, 0};
    EXPECT_EQ(utf16_to_utf8(lone_low_at_end), "a\xEF\xBF\xBD");
    // D83C DFB5 is the pair for U+1F3B5; in reverse order neither half has a partner, so each gets
    // its own mark.
    const char16_t reversed_pair[] = {0xDFB5, 0xD83C, 0};
    EXPECT_EQ(utf16_to_utf8(reversed_pair), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Linux paths are bytes; the UTF-16 form of Windows paths is tested with the Windows backend.
#ifndef _WIN32
TEST(PathText, InvalidBytesInAPathBecomeReplacementCharacters) {
    // The stray FF is replaced while the valid C3 A9 right after it is kept. The text no longer
    // names the same file.
    const std::filesystem::path path(std::string("/home/u/Samples \xFF\xC3\xA9"));
    EXPECT_EQ(path_text(path), "/home/u/Samples \xEF\xBF\xBD\xC3\xA9");
}

// Valid UTF-8 makes the round trip byte for byte, so stored text finds its folder again.
TEST(PathText, TextBecomesAPathUnchangedAndBack) {
    const std::string text = "/home/u/M\xC3\xBAsica/KESTRUNE";
    const auto path = path_from_text(text);
    EXPECT_EQ(path.native(), text);
    EXPECT_EQ(path_text(path), text);
}
#endif

TEST(DuplicateModeText, OnlyTheExactTextsAreModes) {
    EXPECT_EQ(to_text(DuplicateMode::keep_both), "keep_both");
    EXPECT_EQ(to_text(DuplicateMode::reuse_identical), "reuse_identical");
    EXPECT_EQ(duplicate_mode_from_text("keep_both"), DuplicateMode::keep_both);
    EXPECT_EQ(duplicate_mode_from_text("reuse_identical"), DuplicateMode::reuse_identical);
    // Case, surrounding spaces and the hyphen all count; there is no fallback to a default mode
    // here.
    for (const char* other : {"KEEP_BOTH", "reuse_identical ", " keep_both", "", "reuse-identical"}) {
        EXPECT_FALSE(duplicate_mode_from_text(other).has_value()) << other;
    }
}

}  // namespace
}  // namespace kestrune::library
