/*
 * Checks how the "x-file-name" request header is turned into a file name for a sample. A table
 * pairs header values with the exact name expected, or with the "Missing file name" error, and one
 * parameterized test puts each value into a set of headers and calls sample_file_name. The cases
 * cover decoding, path removal, forbidden characters, trimming, reserved device names and two
 * length limits. Helpers build the long inputs and results, so their lengths can be read from the
 * counts. A separate test covers the letter case of the header's name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "library/sample_file_name.hpp"
#include "library_test_support.hpp"

namespace kestrune::library {
namespace {

// One row of the table. A header that is absent and one that is empty differ: the first is an
// error, the second gives "sample_".
struct NameCase {
    // Shown in failure messages and also turned into the name of the test, so labels should stay
    // distinct.
    const char* label;
    std::optional<std::string> header;  // nullopt: no "x-file-name" header at all
    std::optional<std::string> name;    // nullopt: "Missing file name"
};

// The leading :: is needed: inside this namespace plain `testing` finds
// kestrune::library::testing, which holds test_name.
class SampleFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SampleFileNameTest, FollowsTheFileNameRule) {
    base::Headers headers;
    // An unrelated header is present in every case, so the missing-header row does not run on an
    // empty set.
    headers.add("content-type", "application/octet-stream");
    if (GetParam().header) {
        headers.add("x-file-name", *GetParam().header);
    }
    const auto name = sample_file_name(headers);
    if (GetParam().name) {
        ASSERT_TRUE(name.has_value()) << GetParam().label;
        EXPECT_EQ(*name, *GetParam().name) << GetParam().label;
    } else {
        // The name is read only when the assertion fails, which is exactly when there is one.
        ASSERT_FALSE(name.has_value()) << GetParam().label << ": " << *name;
        EXPECT_EQ(name.error().message, "Missing file name");
    }
}

// 196 letters and a four-character extension make 200, so the cut to 180 takes the extension too.
const std::string k200 = std::string(196, 'a') + ".wav";
// 200 characters that decode to 400 bytes. The cut to 180 characters still leaves 360 bytes, so
// the byte limit has to cut again, to 124 characters.
const std::string k200Umlauts = [] {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "%C3%BC";
    }
    return text;
}();
std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}
// Expected names hold decoded UTF-8, two bytes for each character here, so umlauts(124) is 248
// bytes.
std::string umlauts(int count) {
    return repeated("\xC3\xBC", count);
}
// 200 characters, 230 bytes: the character cut comes first and leaves 190 bytes.
const std::string kMostlyAscii = std::string(170, 'a') + repeated("%C3%BC", 30);

// The limits are 180 characters, then 248 bytes, cutting between characters: 82 three-byte
// characters take 246 bytes and one more would make 249. Trimming and the device name check apply
// again after a cut. "CON", 177 spaces and "x" are 181 characters; the cut drops the "x", trimming
// leaves "CON", and the result is "sample_CON". The prefix counts as well: "sample_con." is 11
// characters, leaving room for 169 of the 196 letters. An "&" ends the name before decoding, so
// "%26" survives as a character, while slashes count even when encoded.
INSTANTIATE_TEST_SUITE_P(
    Table, SampleFileNameTest,
    ::testing::Values(
        NameCase{"percent escapes", "My%20Kick%2B1.wav", "My Kick+1.wav"},
        NameCase{"plus is a space", "My+Kick.wav", "My Kick.wav"}, NameCase{"plain", "kick.wav", "kick.wav"},
        NameCase{"missing header", std::nullopt, std::nullopt},
        NameCase{"raw non-ASCII bytes", "\xC3\xA9t\xC3\xA9.wav", std::nullopt},
        NameCase{"raw control byte", "a\x01.wav", std::nullopt},
        NameCase{"encoded UTF-8 keeps its characters", "%C3%A9t%C3%A9.wav", "\xC3\xA9t\xC3\xA9.wav"},
        NameCase{"encoded invalid UTF-8", "%FF.wav", "\xEF\xBF\xBD.wav"},
        NameCase{"percent without hex stays", "100%.wav", "100%.wav"},
        NameCase{"encoded percent", "100%25.wav", "100%.wav"},
        NameCase{"ampersand ends the name", "a&b.wav", "a"},
        NameCase{"encoded ampersand", "a%26b.wav", "a&b.wav"},
        NameCase{"equals sign stays", "a=b.wav", "a=b.wav"}, NameCase{"encoded slash", "a%2Fb.wav", "b.wav"},
        NameCase{"encoded backslash and dots", "..%5Cb.wav", "b.wav"},
        NameCase{"raw slashes", "../../etc/passwd", "passwd"},
        NameCase{"ends in a separator", "drums%2F", "sample_"}, NameCase{"dot dot", "..", "sample_"},
        NameCase{"single dot", ".", "sample_"}, NameCase{"spaces only", "   ", "sample_"},
        NameCase{"encoded spaces only", "%20%20", "sample_"}, NameCase{"empty value", "", "sample_"},
        NameCase{"forbidden characters", "a<b>%3A.wav", "a_b__.wav"},
        NameCase{"more forbidden characters", "%22a%7Cb%3F*.wav", "_a_b__.wav"},
        NameCase{"tab becomes underscore before trimming", "%09tab.wav", "_tab.wav"},
        NameCase{"raw tab in the header", "a\tb.wav", "a_b.wav"},
        NameCase{"encoded NUL", "a%00b.wav", "a_b.wav"}, NameCase{"DEL stays", "a%7F.wav", "a\x7F.wav"},
        NameCase{"trailing dots and spaces", "%20name.wav.%20.%20", "name.wav"},
        NameCase{"Unicode white space trimmed", "%E2%80%83name.wav%C2%A0%E3%80%80", "name.wav"},
        NameCase{"inner white space kept", "a%E2%80%83b.wav",
                 "a\xE2\x80\x83"
                 "b.wav"},
        NameCase{"white space then dots", "name.%E2%80%83", "name"},
        NameCase{"edges of the white space set trimmed", "%C2%85%E1%9A%80name%E2%80%8A%E2%81%9F%E2%80%A8",
                 "name"},
        NameCase{"format characters are not white space", "%E1%A0%8Ename%E2%80%8B",
                 "\xE1\xA0\x8Ename\xE2\x80\x8B"},
        NameCase{"extension only", ".wav", ".wav"}, NameCase{"CON", "CON", "sample_CON"},
        NameCase{"con.wav", "con.wav", "sample_con.wav"},
        NameCase{"Nul.tar.gz", "Nul.tar.gz", "sample_Nul.tar.gz"},
        NameCase{"COM1.wav", "COM1.wav", "sample_COM1.wav"}, NameCase{"LPT9", "LPT9", "sample_LPT9"},
        NameCase{"comx.txt", "comx.txt", "sample_comx.txt"},
        NameCase{"PRN and AUX", "prn.aux", "sample_prn.aux"},
        NameCase{"COM with a non-ASCII character", "COM%C2%B9.wav", "sample_COM\xC2\xB9.wav"},
        NameCase{"COMPUTER.wav", "COMPUTER.wav", "COMPUTER.wav"}, NameCase{"LPT", "LPT", "LPT"},
        NameCase{"CONSOLE.wav", "CONSOLE.wav", "CONSOLE.wav"},
        NameCase{"COM10.wav", "COM10.wav", "COM10.wav"},
        NameCase{"device name after the first dot", "a.con", "a.con"},
        NameCase{"200 characters keep the first 180", k200, std::string(180, 'a')},
        NameCase{"180 counts characters, not bytes", kMostlyAscii, std::string(170, 'a') + umlauts(10)},
        NameCase{"two-byte characters keep 248 bytes", k200Umlauts, umlauts(124)},
        NameCase{"a 340-byte name keeps 248 bytes", repeated("%C3%BC", 170), umlauts(124)},
        NameCase{"three-byte characters stop before 249", repeated("%E2%82%AC", 86),
                 repeated("\xE2\x82\xAC", 82)},
        NameCase{"never inside a character", "a" + repeated("%E2%82%AC", 83),
                 "a" + repeated("\xE2\x82\xAC", 82)},
        NameCase{"four-byte characters", repeated("%F0%9F%A5%81", 70), repeated("\xF0\x9F\xA5\x81", 62)},
        NameCase{"the extension goes like in the character cut", repeated("%C3%BC", 130) + ".wav",
                 umlauts(124)},
        NameCase{"the prefix counts toward 180", "con." + std::string(196, 'b'),
                 "sample_con." + std::string(169, 'b')},
        // After a cut the end of the name is finished again: Windows drops a trailing full stop or space.
        NameCase{"a space left by the cut goes", std::string(179, 'a') + "%20b", std::string(179, 'a')},
        NameCase{"full stops left by the cut go", std::string(170, 'a') + ".%20.%20.%20.%20.%20bbb",
                 std::string(170, 'a')},
        NameCase{"a device name left by the cut gets the prefix", "CON" + repeated("%20", 177) + "x",
                 "sample_CON"},
        NameCase{"only full stops left by the cut", std::string(200, '.') + "x", "sample_"},
        NameCase{"a space left by the byte cut goes",
                 repeated("%C3%BC", 123) + "%20" + repeated("%C3%BC", 10), umlauts(123)}),
    [](const auto& param_info) { return testing::test_name(param_info.param.label); });

// The table always adds the header in lower case, so a lookup that compared names exactly would
// pass there and fail only here.
TEST(SampleFileName, TheHeaderNameMatchesInAnyLetterCase) {
    base::Headers headers;
    headers.add("X-File-Name", "Kick.wav");
    EXPECT_EQ(sample_file_name(headers).value(), "Kick.wav");
}

}  // namespace
}  // namespace kestrune::library
